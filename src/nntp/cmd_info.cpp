// What the service tells of itself: CAPABILITIES, the capability list as this connection
// may use it, and DATE, the service's clock in UTC.
#include "core/text_fields.h"
#include "core/utc_time.h"
#include "core/version.h"
#include "nntp/cmd_authinfo.h"
#include "nntp/commands.h"
#include "nntp/session.h"

namespace drav {

namespace {

// One line of the capability list, offered to a connection when its test says so; a
// capability that depends on the settings or the connection brings a test of its own.
struct Capability {
  const char* line;
  bool (*offered)(const Session& slot, const ServiceState& state);
};

bool Always(const Session&, const ServiceState&) { return true; }
bool MayPost(const Session& slot, const ServiceState&) { return slot.PostAllowed; }
bool MayFeed(const Session& slot, const ServiceState&) { return slot.FeedAllowed; }

// VERSION comes first, as a client reads it before the rest.
constexpr Capability Capabilities[] = {
    {"VERSION 2", Always},
    {"READER", Always},
    {"POST", MayPost},
    {"IHAVE", MayFeed},
    {"STREAMING", MayFeed},
    {"OVER MSGID", Always},
    {"HDR", Always},
    {"LIST ACTIVE NEWSGROUPS OVERVIEW.FMT HEADERS", Always},
    {"NEWNEWS", Always},
    {"STARTTLS", OffersStartTls},
    {"AUTHINFO USER", OffersAuthinfoUser},
};

}  // namespace

ReplyStream CmdCapabilities(Session& slot, ServiceState& state, std::string) {
  co_yield ReplyLine(ReplyCode::CapabilitiesFollow, "Capability list:");
  for (const Capability& capability : Capabilities) {
    if (capability.offered(slot, state)) co_yield std::string(capability.line);
  }
  co_yield std::string("IMPLEMENTATION DRAV ") + VersionText;
  co_yield std::string(".");
}

ReplyStream CmdDate(Session&, ServiceState& state, std::string) {
  const DateTimeParts utc = UtcPartsOf(state.clock());
  co_yield ReplyLine(ReplyCode::ServerDate, ZeroPad(utc.Year, 4) + ZeroPad(utc.Month, 2) + ZeroPad(utc.Day, 2) +
                                                ZeroPad(utc.Hour, 2) + ZeroPad(utc.Minute, 2) +
                                                ZeroPad(utc.Second, 2));
}

}  // namespace drav

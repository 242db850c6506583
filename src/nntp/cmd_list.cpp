// The group list commands: LIST (and LIST ACTIVE, its form with a wildmat), LIST NEWSGROUPS,
// LIST OVERVIEW.FMT, LIST HEADERS, NEWGROUPS, LIST EXTENSIONS and MODE READER. A listing
// walks the area list in force when it began, whatever a reload does.
#include <cstdio>

#include "core/newsgroup_wildmat.h"
#include "core/text_fields.h"
#include "msgbase/area_list.h"
#include "nntp/commands.h"
#include "nntp/dispatch.h"
#include "nntp/group_base.h"
#include "nntp/group_rights.h"
#include "nntp/session.h"

namespace drav {

namespace {

// The fields of an overview line after the article number, in their order. The size and the
// body lines go by the names of the older format (RFC 3977 lets them stand in for ":bytes" and
// ":lines"), which clients of the overview extension of RFC 2980 require.
constexpr const char* OverviewFields[] = {"Subject:", "From:", "Date:", "Message-ID:", "References:",
                                          "Bytes:", "Lines:"};
// The headers and metadata items the header commands serve by name.
constexpr const char* ServedHeaders[] = {"From", "X-Comment-To", "Subject", "Date", "Message-ID", "References",
                                         "Path", "Newsgroups", "Lines", ":bytes", ":lines"};

// True when the area of that served name is listed under the wildmat, which picks served
// names (an empty wildmat lists every area), its base is served now, and it exists for the
// connection.
bool Listed(const Session& slot, const std::string& wildmat, const AreaList& areas, const Area& area,
            const std::string& name) {
  return (wildmat.empty() || MatchWildmat(wildmat, name)) && areas.Served(area) && MayReadNamed(slot, areas, area, name);
}

// LIST and LIST ACTIVE: each area the wildmat picks, with its last and first article number
// and the connection's posting flag.
ReplyStream ActiveList(Session& slot, ServiceState& state, std::string wildmat) {
  const AreaListSnapshot areas = state.areas;
  co_yield ReplyLine(ReplyCode::ListFollows, "list of newsgroups follows");
  const char* flag = slot.PostAllowed ? "y" : "n";
  for (const Area* listed : ListedAreas(slot, *areas)) {
    const Area& area = *listed;
    const std::string name = areas->NameOf(area);
    if (!Listed(slot, wildmat, *areas, area, name)) {
      co_await Checkpoint{};
      continue;
    }
    const GroupSpan span = AreaArticleSpan(slot, *areas, area);
    const std::int32_t last = span.count < 0 ? span.count : span.last;
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, " %d %d ", static_cast<int>(last),
                  static_cast<int>(span.count > 0 ? span.first : slot.FirstNo));
    co_yield name + numbers + flag;
  }
  co_yield std::string(".");
}

}  // namespace

ReplyStream CmdList(Session& slot, ServiceState& state, std::string) { return ActiveList(slot, state, ""); }

ReplyStream CmdListActive(Session& slot, ServiceState& state, std::string line) {
  return ActiveList(slot, state, ArgumentsAfter(line, 11));
}

ReplyStream CmdListNewsgroups(Session& slot, ServiceState& state, std::string line) {
  const AreaListSnapshot areas = state.areas;
  const std::string wildmat = ArgumentsAfter(line, 15);
  co_yield ReplyLine(ReplyCode::ListFollows, "list of newsgroups follows");
  for (const Area* listed : ListedAreas(slot, *areas)) {
    const Area& area = *listed;
    const std::string name = areas->NameOf(area);
    if (Listed(slot, wildmat, *areas, area, name) && AreaMessageCount(slot, *areas, area) >= 0) {
      const std::string description = areas->IsNetmail(area) ? std::string("netmail") : LowerAscii(area.tag);
      co_yield name + '\t' + description;
    } else {
      co_await Checkpoint{};
    }
  }
  co_yield std::string(".");
}

ReplyStream CmdListOverviewFmt(Session&, ServiceState&, std::string) {
  co_yield ReplyLine(ReplyCode::ListFollows, "order of fields in overview database");
  for (const char* field : OverviewFields) co_yield std::string(field);
  co_yield std::string(".");
}

// LIST HEADERS, also with the argument MSGID or RANGE: the header commands serve the same
// headers for an article named either way.
ReplyStream CmdListHeaders(Session&, ServiceState&, std::string line) {
  const std::string argument = UpperAscii(ArgumentsAfter(line, 12));
  if (!argument.empty() && argument != "MSGID" && argument != "RANGE") {
    co_yield ReplyLine(ReplyCode::SyntaxError, "syntax error");
    co_return;
  }
  co_yield ReplyLine(ReplyCode::ListFollows, "headers and metadata items supported:");
  for (const char* header : ServedHeaders) co_yield std::string(header);
  co_yield std::string(".");
}

ReplyStream CmdListExtensions(Session&, ServiceState&, std::string) {
  co_yield ReplyLine(ReplyCode::SyntaxError, "syntax error");
}

// MODE READER answers at once: newsreaders send it on every connection.
ReplyStream CmdModeReader(Session& slot, ServiceState&, std::string) {
  co_yield ReplyLine(slot.PostAllowed ? ReplyCode::PostingAllowed : ReplyCode::PostingProhibited, "Ok");
}

ReplyStream CmdNewgroups(Session&, ServiceState&, std::string) {
  co_yield ReplyLine(ReplyCode::NewGroupsFollow, "list of new newsgroups follows");
  co_yield std::string(".");
}

}  // namespace drav

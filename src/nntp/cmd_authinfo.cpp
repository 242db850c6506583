// AUTHINFO USER and PASS against the users file, with the pause after a failure and the end
// of a connection that fails three times, and STARTTLS, which hands the connection to TLS
// once its 382 has gone out.
#include "nntp/cmd_authinfo.h"

#include <string_view>
#include <utility>

#include "core/event_log.h"
#include "core/password_file.h"
#include "core/text_fields.h"
#include "nntp/group_rights.h"
#include "nntp/reply_codes.h"

namespace drav {

namespace {

// A wrong name or password is answered after this pause of its connection, and the third
// closes the connection: guessing costs a second a try and a new connection every three.
constexpr int FailurePauseMs = 1000;
constexpr int FailuresBeforeClose = 3;

// Peer addresses are in the transport's text form: IPv4 (also IPv4-mapped) dotted, IPv6
// in its standard form.
bool IsLoopbackAddress(std::string_view address) { return address == "::1" || address.starts_with("127."); }

// A password crosses the network only encrypted, or inside the machine.
bool MayLogIn(const Session& slot) { return slot.Encrypted || IsLoopbackAddress(slot.PeerIP); }

// The log names the user only when it is one of the file's: a name a peer made up may hold
// anything, a password typed into the wrong field included.
std::string UserText(const ServiceState& state, const std::string& name) {
  return FindUser(state.users, name) != nullptr ? "user " + name : std::string("an unknown user");
}

}  // namespace

ReplyStream CmdAuthinfo(Session& slot, ServiceState& state, std::string line) {
  const CharSet blanks(" \t");
  const std::string keyword = UpperAscii(ExtractField(2, line, blanks));
  const int argumentAt = FieldPosition(3, line, blanks);
  const std::string argument = argumentAt > 0 ? TrimControls(std::string_view(line).substr(argumentAt - 1)) : "";
  if (UpperAscii(ExtractField(1, line, blanks)) != "AUTHINFO" || (keyword != "USER" && keyword != "PASS")) {
    co_yield ReplyLine(ReplyCode::SyntaxError, "syntax error");
    co_return;
  }
  if (slot.Authenticated) {
    co_yield ReplyLine(ReplyCode::CommandUnavailable, "already authenticated");
    co_return;
  }
  if (state.settings.UsersFile.empty()) {
    co_yield ReplyLine(ReplyCode::FeatureNotSupported, "authentication not available");
    co_return;
  }
  if (!MayLogIn(slot)) {
    co_yield ReplyLine(ReplyCode::EncryptionRequired, "encryption required");
    co_return;
  }
  if (argument.empty()) {
    co_yield ReplyLine(ReplyCode::SyntaxError, "syntax error");
    co_return;
  }
  if (keyword == "USER") {
    slot.AuthUser = argument;
    co_yield ReplyLine(ReplyCode::PasswordRequired, "password required");
    co_return;
  }
  if (slot.AuthUser.empty()) {
    co_yield ReplyLine(ReplyCode::AuthenticationOutOfSequence, "authentication commands issued out of sequence");
    co_return;
  }
  const std::string name = std::exchange(slot.AuthUser, std::string());
  const std::string slotText = "slot " + std::to_string(slot.SlotNo);
  if (const UserEntry* user = CheckPassword(state.users, name, argument)) {
    slot.Authenticated = true;
    slot.UserName = name;
    GiveUserRights(slot, *user);
    slot.PostAllowed = true;
    WriteLog(state.log, "authenticated: " + slotText + ", user " + name);
    co_yield ReplyLine(ReplyCode::AuthenticationAccepted, "authentication accepted");
    co_return;
  }
  ++slot.AuthFailures;
  WriteLog(state.log, "authentication failed: " + slotText + ", " + UserText(state, name));
  co_await PauseFor{FailurePauseMs};
  if (slot.AuthFailures >= FailuresBeforeClose) {
    WriteLog(state.log, "connection closed: " + slotText + ": " + std::to_string(FailuresBeforeClose) +
                            " failed log-ins");
    slot.EndAfterReply = true;
  }
  co_yield ReplyLine(ReplyCode::AuthenticationFailed, "authentication failed");
}

ReplyStream CmdStartTls(Session& slot, ServiceState& state, std::string) {
  if (slot.Encrypted || slot.Authenticated) {
    co_yield ReplyLine(ReplyCode::CommandUnavailable, "command unavailable");
    co_return;
  }
  if (!state.tlsReady) {
    co_yield ReplyLine(ReplyCode::TlsNotPossible, "can not initiate TLS negotiation");
    co_return;
  }
  // After the handshake the session starts anew, as after the greeting: nothing the peer
  // chose in the clear carries over.
  slot.Group.clear();
  slot.BasePath.clear();
  slot.ArticleNo = 0;
  slot.AuthUser.clear();
  slot.StartTlsAfterReply = true;
  co_yield ReplyLine(ReplyCode::ContinueWithTls, "continue with TLS negotiation");
}

bool OffersAuthinfoUser(const Session& slot, const ServiceState& state) {
  return !state.settings.UsersFile.empty() && !slot.Authenticated && MayLogIn(slot);
}

bool OffersStartTls(const Session& slot, const ServiceState& state) {
  return state.tlsReady && !slot.Encrypted && !slot.Authenticated;
}

}  // namespace drav

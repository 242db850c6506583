// The command dispatcher: one line per call, an article line after POST or a command line
// matched against the command table, whose handler becomes the slot's running reply.
#include "nntp/dispatch.h"

#include <array>

#include "core/text_fields.h"
#include "nntp/cmd_authinfo.h"
#include "nntp/cmd_post.h"
#include "nntp/commands.h"
#include "nntp/line_io.h"
#include "nntp/reply_codes.h"
#include "nntp/session.h"

namespace drav {

namespace {

using Handler = ReplyStream (*)(Session& slot, ServiceState& state, std::string line);

struct CommandRow {
  std::string_view word;
  bool wholeLine;  // the line must equal the word; otherwise it must begin with it
  Handler run;
  // The arguments keep the letter case they were sent in, and the status grid shows only
  // the word: they may hold a password.
  bool privateArguments = false;
};

ReplyStream CmdQuit(Session& slot, ServiceState&, std::string) {
  slot.EndAfterReply = true;
  co_yield ReplyLine(ReplyCode::ClosingConnection, "bored. bye!");
}

ReplyStream CmdUnknown(Session&, ServiceState&, std::string) {
  co_yield ReplyLine(ReplyCode::UnknownCommand, "Command not recognized");
}

constexpr std::array<CommandRow, 14> CommandTable{{
    {"NEXT", true, CmdNext},
    {"ARTICLE", false, CmdArticle},
    {"XOVER", false, CmdXover},
    {"XHDR", false, CmdXhdr},
    {"LIST NEWSGROUPS", false, CmdListNewsgroups},
    {"LIST EXTENSIONS", false, CmdListExtensions},
    {"LIST", true, CmdList},
    {"NEWGROUPS", false, CmdNewgroups},
    {"MODE READER", true, CmdModeReader},
    {"QUIT", true, CmdQuit},
    {"GROUP", false, CmdGroup},
    {"POST", true, CmdPost},
    {"AUTHINFO", false, CmdAuthinfo, true},
    {"STARTTLS", true, CmdStartTls},
}};

constexpr CommandRow UnknownRow{"", false, CmdUnknown};

const CommandRow& FindCommand(const std::string& line) {
  for (const CommandRow& row : CommandTable) {
    if (row.wholeLine ? line == row.word : line.starts_with(row.word)) return row;
  }
  return UnknownRow;
}

}  // namespace

std::string ArgumentsAfter(const std::string& line, std::size_t count) {
  if (line.size() <= count) return std::string();
  return TrimControls(std::string_view(line).substr(count));
}

bool HandleNextLine(Session& slot, Transport& server, ServiceState& state) {
  std::string line;
  bool tooLong = false;
  if (!ReadLine(slot, server, line, &tooLong)) return false;
  slot.LastActive = state.clock();
  if (slot.Posting) {
    const std::string reply = TakePostedLine(slot, state, line, tooLong);
    if (!reply.empty()) SendLine(slot, server, reply);
    return true;
  }
  const std::string trimmed = TrimControls(line);
  const std::string command = UpperAscii(trimmed);
  if (!tooLong && command.empty()) return true;
  const CommandRow& row = tooLong ? UnknownRow : FindCommand(command);
  if (!tooLong) slot.LastCommand = row.privateArguments ? std::string(row.word) : command;
  slot.Reply = row.run(slot, state, row.privateArguments ? trimmed : command);
  slot.Busy = true;
  return true;
}

}  // namespace drav

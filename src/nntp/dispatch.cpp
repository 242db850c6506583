// The command dispatcher: one line per call, an article line after POST, IHAVE or TAKETHIS, or
// a command line matched against the command table, whose handler becomes the slot's running
// reply; and the commands the table answers itself, QUIT and HELP (the table's words).
#include "nntp/dispatch.h"

#include <array>

#include "core/text_fields.h"
#include "nntp/cmd_authinfo.h"
#include "nntp/cmd_feed.h"
#include "nntp/cmd_post.h"
#include "nntp/commands.h"
#include "nntp/line_io.h"
#include "nntp/reply_codes.h"
#include "nntp/session.h"

namespace drav {

namespace {

using Handler = ReplyStream (*)(Session& slot, ServiceState& state, std::string line);

// How a line must hold a row's word for the row to take it.
enum class Match {
  Equals,      // the whole line is the word
  BeginsWith,  // the line begins with the word, whatever follows
  Word,        // the line is the word, or the word, a blank or TAB and the arguments
};

struct CommandRow {
  std::string_view word;
  Match match;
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

ReplyStream CmdHelp(Session& slot, ServiceState& state, std::string line);

// A longer word comes before the words it begins with.
constexpr std::array<CommandRow, 32> CommandTable{{
    {"NEXT", Match::Equals, CmdNext},
    {"LAST", Match::Equals, CmdLast},
    {"ARTICLE", Match::BeginsWith, CmdArticle},
    {"HEAD", Match::Word, CmdHead},
    {"BODY", Match::Word, CmdBody},
    {"STAT", Match::Word, CmdStat},
    {"XOVER", Match::BeginsWith, CmdXover},
    {"OVER", Match::Word, CmdOver},
    {"XHDR", Match::BeginsWith, CmdXhdr},
    {"HDR", Match::Word, CmdHdr},
    {"LIST ACTIVE", Match::Word, CmdListActive},
    {"LIST NEWSGROUPS", Match::BeginsWith, CmdListNewsgroups},
    {"LIST OVERVIEW.FMT", Match::Equals, CmdListOverviewFmt},
    {"LIST HEADERS", Match::Word, CmdListHeaders},
    {"LIST EXTENSIONS", Match::BeginsWith, CmdListExtensions},
    {"LIST", Match::Equals, CmdList},
    {"LISTGROUP", Match::Word, CmdListgroup},
    {"NEWGROUPS", Match::BeginsWith, CmdNewgroups},
    {"NEWNEWS", Match::Word, CmdNewnews},
    {"MODE READER", Match::Equals, CmdModeReader},
    {"MODE STREAM", Match::Equals, CmdModeStream},
    {"IHAVE", Match::Word, CmdIhave},
    {"CHECK", Match::Word, CmdCheck},
    {"TAKETHIS", Match::Word, CmdTakethis},
    {"CAPABILITIES", Match::Word, CmdCapabilities},
    {"DATE", Match::Equals, CmdDate},
    {"HELP", Match::Equals, CmdHelp},
    {"QUIT", Match::Equals, CmdQuit},
    {"GROUP", Match::BeginsWith, CmdGroup},
    {"POST", Match::Equals, CmdPost},
    {"AUTHINFO", Match::Word, CmdAuthinfo, true},
    {"STARTTLS", Match::Equals, CmdStartTls},
}};

constexpr CommandRow UnknownRow{"", Match::Equals, CmdUnknown};

// The command words of the table, one a line.
ReplyStream CmdHelp(Session&, ServiceState&, std::string) {
  co_yield ReplyLine(ReplyCode::HelpFollows, "help text follows");
  for (const CommandRow& row : CommandTable) co_yield "  " + std::string(row.word);
  co_yield std::string(".");
}

bool Matches(const CommandRow& row, const std::string& line) {
  switch (row.match) {
    case Match::Equals: return line == row.word;
    case Match::BeginsWith: return line.starts_with(row.word);
    case Match::Word:
      return line.starts_with(row.word) &&
             (line.size() == row.word.size() || line[row.word.size()] == ' ' || line[row.word.size()] == '\t');
  }
  return false;
}

const CommandRow& FindCommand(const std::string& line) {
  for (const CommandRow& row : CommandTable) {
    if (Matches(row, line)) return row;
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
  if (slot.Posting) {
    if (TakePostedLine(slot, line, tooLong)) {
      slot.Reply = slot.Incoming == IncomingArticle::Post ? PostReceivedArticle(slot, state)
                                                          : FeedReceivedArticle(slot, state);
      slot.Busy = true;
    }
    return true;
  }
  std::string trimmed = TrimControls(line);
  const std::string command = UpperAscii(trimmed);
  if (!tooLong && command.empty()) return true;
  const CommandRow& row = tooLong ? UnknownRow : FindCommand(command);
  if (!tooLong) slot.LastCommand = row.privateArguments ? std::string(row.word) : command;
  slot.Reply = row.run(slot, state, std::move(trimmed));
  slot.Busy = true;
  return true;
}

}  // namespace drav

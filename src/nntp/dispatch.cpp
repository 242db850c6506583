// The command dispatcher: one command line per call, matched against the command table,
// with the slot busy while its handler works; MODE READER's answer waits one second.
#include "nntp/dispatch.h"

#include <array>

#include "core/date_time.h"
#include "core/text_fields.h"
#include "nntp/cmd_post.h"
#include "nntp/commands.h"
#include "nntp/connection_events.h"
#include "nntp/line_io.h"
#include "nntp/session.h"
#include "nntp/slots.h"

namespace drav {

namespace {

// Whether the slot's handling ends with the handler, or goes on later (the slot stays busy).
enum class Outcome { Done, Later };

using Handler = Outcome (*)(Session& slot, Transport& server, ServiceState& state, const std::string& line);

struct CommandRow {
  std::string_view word;
  bool wholeLine;  // the line must equal the word; otherwise it must begin with it
  Handler run;
};

void EndModeReaderPause(Session& slot, Transport& server, ServiceState& state, SocketId socket) {
  if (StillServes(slot, socket)) CmdModeReader(slot, server, state, slot.LastCommand);
  // The pause kept the slot busy, so it cannot have passed to another connection.
  if (slot.Socket != socket) return;
  slot.Busy = false;
  ServeWaitingLines(slot, server, state, socket);
}

// The pause before MODE READER's answer delays only this connection.
Outcome StartModeReaderPause(Session& slot, Transport& server, ServiceState& state, const std::string&) {
  const SocketId socket = slot.Socket;
  server.RunLater(1000, [&slot, &server, &state, socket] { EndModeReaderPause(slot, server, state, socket); });
  return Outcome::Later;
}

Outcome RunArticle(Session& slot, Transport& server, ServiceState& state, const std::string& line) {
  CmdArticle(slot, server, state, line);
  SendLines(slot, server, slot.Reply);
  slot.Reply.clear();
  return Outcome::Done;
}

Outcome RunQuit(Session& slot, Transport& server, ServiceState&, const std::string&) {
  SendReply(slot, server, ReplyCode::ClosingConnection, "bored. bye!");
  CloseSlot(slot, server);
  return Outcome::Done;
}

template <void (*Command)(Session&, Transport&, ServiceState&, const std::string&)>
Outcome Run(Session& slot, Transport& server, ServiceState& state, const std::string& line) {
  Command(slot, server, state, line);
  return Outcome::Done;
}

constexpr std::array<CommandRow, 12> CommandTable{{
    {"NEXT", true, Run<CmdNext>},
    {"ARTICLE", false, RunArticle},
    {"XOVER", false, Run<CmdXover>},
    {"XHDR", false, Run<CmdXhdr>},
    {"LIST NEWSGROUPS", false, Run<CmdListNewsgroups>},
    {"LIST EXTENSIONS", false, Run<CmdListExtensions>},
    {"LIST", true, Run<CmdList>},
    {"NEWGROUPS", false, Run<CmdNewgroups>},
    {"MODE READER", true, StartModeReaderPause},
    {"QUIT", true, RunQuit},
    {"GROUP", false, Run<CmdGroup>},
    {"POST", true, Run<CmdPost>},
}};

const CommandRow* FindCommand(const std::string& line) {
  for (const CommandRow& row : CommandTable) {
    if (row.wholeLine ? line == row.word : line.starts_with(row.word)) return &row;
  }
  return nullptr;
}

// Reads one command line and runs its handler; gives whether the handling goes on later.
Outcome HandleOneLine(Session& slot, Transport& server, ServiceState& state) {
  slot.LastActive = state.clock();
  std::string line;
  bool tooLong = false;
  if (!ReadLine(slot, server, line, &tooLong)) return Outcome::Done;
  if (tooLong) {
    SendReply(slot, server, ReplyCode::UnknownCommand, "Command not recognized");
    return Outcome::Done;
  }
  const std::string command = UpperAscii(TrimControls(line));
  if (command.empty()) return Outcome::Done;
  slot.LastCommand = command;
  const CommandRow* row = FindCommand(command);
  if (row == nullptr) {
    SendReply(slot, server, ReplyCode::UnknownCommand, "Command not recognized");
    return Outcome::Done;
  }
  return row->run(slot, server, state, command);
}

}  // namespace

std::string ArgumentsAfter(const std::string& line, std::size_t count) {
  if (line.size() <= count) return std::string();
  return TrimControls(std::string_view(line).substr(count));
}

void DispatchCommand(Session& slot, Transport& server, ServiceState& state, SocketId socket) {
  if (!StillServes(slot, socket) || slot.Busy) return;
  slot.Busy = true;
  Outcome outcome = Outcome::Done;
  if (slot.Posting) {
    CmdPost(slot, server, state, std::string());
  } else {
    outcome = HandleOneLine(slot, server, state);
  }
  if (outcome == Outcome::Later) return;
  // Busy is ours to clear: a busy slot is never given to another connection.
  if (slot.Socket == socket) slot.Busy = false;
}

}  // namespace drav

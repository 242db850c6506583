// The line reader and the reply writer: command lines byte by byte out of a connection,
// reply lines into it, completing sends the system takes only in part.
#include "nntp/line_io.h"

#include <cstdio>

#include "nntp/cmd_post.h"
#include "nntp/session.h"

namespace drav {

namespace {

constexpr char NUL = 0x00;
constexpr char BS = 0x08;
constexpr char LF = 0x0A;
constexpr char CR = 0x0D;

// Sends every byte, letting events run between attempts while the peer is slow; gives up
// when the slot stops serving this connection meanwhile.
void SendAll(Session& slot, Transport& server, SocketId socket, std::string_view data) {
  std::size_t taken = server.Send(socket, data.data(), data.size());
  if (taken >= data.size()) return;
  // The yields below may run other connections' sends, so the rest gets its own buffer.
  const std::string rest(data.substr(taken));
  std::size_t done = 0;
  while (done < rest.size()) {
    server.LetEventsRun(true);
    if (!StillServes(slot, socket)) return;
    done += server.Send(socket, rest.data() + done, rest.size() - done);
  }
}

}  // namespace

bool ReadLine(Session& slot, Transport& server, std::string& line, bool* tooLong) {
  // A posted article has a bound of its own, which a single line may reach.
  const std::size_t limit = slot.Posting ? MaxArticleBytes + 1 : MaxLineLength;
  char byte = 0;
  while (server.Read(slot.Socket, &byte, 1) == 1) {
    // Inside an article only a line end ends a line, so no part of it runs as a command.
    if (byte == NUL && slot.Posting) continue;
    switch (byte) {
      case NUL:
      case LF:
        line.swap(slot.InLine);
        slot.InLine.clear();
        if (tooLong != nullptr) *tooLong = slot.InLineTooLong;
        slot.InLineTooLong = false;
        return true;
      case BS:
        if (!slot.InLine.empty()) slot.InLine.pop_back();
        break;
      case CR:
        break;
      default:
        if (slot.InLine.size() < limit) {
          slot.InLine.push_back(byte);
        } else {
          slot.InLineTooLong = true;
        }
    }
  }
  return false;
}

void SendLine(Session& slot, Transport& server, std::string_view text) {
  if (!slot.Connected) return;
  // One buffer for every line of the slot: a reply line costs no allocation once it has grown.
  std::string& data = slot.OutLine;
  data.assign(text);
  data.append("\r\n");
  SendAll(slot, server, slot.Socket, data);
}

void SendReply(Session& slot, Transport& server, ReplyCode code, std::string_view text) {
  std::string line = ReplyStart(code);
  line.append(text);
  SendLine(slot, server, line);
}

void SendLines(Session& slot, Transport& server, const LineList& lines) {
  const SocketId socket = slot.Socket;
  if (!StillServes(slot, socket)) return;
  slot.LastCommand.insert(0, "[S] ");
  // Once the slot no longer serves this connection the remaining lines are dropped.
  for (std::size_t i = 0; i < lines.size() && StillServes(slot, socket); ++i) {
    SendLine(slot, server, lines[i]);
    server.LetEventsRun();
  }
  if (StillServes(slot, socket) && slot.LastCommand.starts_with("[S] ")) {
    slot.LastCommand.erase(0, 4);
  }
}

}  // namespace drav

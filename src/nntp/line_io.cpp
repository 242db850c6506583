// The line reader and the reply writer: command lines byte by byte out of a connection,
// reply lines into its output, keeping what the transport cannot take yet.
#include "nntp/line_io.h"

#include "nntp/cmd_post.h"
#include "nntp/session.h"

namespace drav {

namespace {

constexpr char NUL = 0x00;
constexpr char BS = 0x08;
constexpr char LF = 0x0A;
constexpr char CR = 0x0D;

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

bool FlushUnsent(Session& slot, Transport& server) {
  if (slot.Unsent.empty()) return true;
  const std::size_t taken = server.Send(slot.Socket, slot.Unsent.data(), slot.Unsent.size());
  slot.Unsent.erase(0, taken);
  return slot.Unsent.empty();
}

void SendLine(Session& slot, Transport& server, std::string_view text) {
  if (!slot.Connected) return;
  slot.Unsent.append(text);
  slot.Unsent.append("\r\n");
  FlushUnsent(slot, server);
}

void SendReply(Session& slot, Transport& server, ReplyCode code, std::string_view text) {
  std::string line = ReplyStart(code);
  line.append(text);
  SendLine(slot, server, line);
}

}  // namespace drav

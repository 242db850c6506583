// The NNTP service core: slot lifecycle, the line reader and reply writer, the command
// dispatcher and the command handlers, driven by the listener's events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "msgbase/area_list.h"
#include "msgbase/base_reader.h"
#include "msgbase/stored_message.h"
#include "nntp/session.h"
#include "nntp/reply_codes.h"
#include "nntp/transport.h"

namespace drav {

// The longest command line kept; the bytes of a longer line are read to its end and dropped.
inline constexpr std::size_t MaxLineLength = 4096;

// True while the slot is still occupied by the connection with this socket. Every handler
// tests it after each yield: a yield may end the connection and free the slot.
inline bool StillServes(const Session& slot, SocketId socket) {
  return slot.Connected && slot.Socket == socket;
}

// Slot lifecycle.
void InitSlot(Session& slot);
void FreeSlot(Session& slot);
void CloseSlot(Session& slot, Transport& server);
void GreetPeer(Session& slot, Transport& server, ServiceState& state);
Session* SlotForSocket(SlotTable& slots, SocketId socket);
// Builds the table once at program start: every slot initialised and numbered 1 to 8.
void InitSlotTable(SlotTable& slots);
// Stop and Restart: every slot freed by clearing its Connected flag alone. Busy, the line
// lists and the shown fields stay, so a handler still running in a yield is not disturbed
// and its slot is not given to a new connection before it ends.
void FreeAllSlots(SlotTable& slots);

// Events from the listener. The slot table and the server must outlive every pending
// RunLater action (MODE READER's pause refers to both). The commands read the table's
// shared state.
void AcceptConnection(SlotTable& slots, Transport& server, SocketId socket);
void PeerClosed(SlotTable& slots, SocketId socket);
void DataArrived(SlotTable& slots, Transport& server, SocketId socket);

// Reading and writing. ReadLine gives true with a whole line; when the line was longer than
// MaxLineLength (a line of a posted article: than the article's bound), only its first bytes
// up to that length are given and *tooLong is set.
bool ReadLine(Session& slot, Transport& server, std::string& line, bool* tooLong = nullptr);
void SendLine(Session& slot, Transport& server, std::string_view text);
void SendReply(Session& slot, Transport& server, ReplyCode code, std::string_view text);
void SendLines(Session& slot, Transport& server, const LineList& lines);
void DispatchCommand(Session& slot, Transport& server, ServiceState& state, SocketId socket);
// Handles, one command at a time, the lines that arrived while the slot was busy: the
// listener raises a data event only when new bytes arrive.
void ServeWaitingLines(Session& slot, Transport& server, ServiceState& state, SocketId socket);

// Command handlers: each gets the command line, trimmed and in upper case.
void CmdList(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdListNewsgroups(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdListExtensions(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdModeReader(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdNewgroups(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdGroup(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdNext(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdArticle(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdXover(Session& slot, Transport& server, ServiceState& state, const std::string& line);
void CmdXhdr(Session& slot, Transport& server, ServiceState& state, const std::string& line);

// The readers of a group's kind ('J' JAM, otherwise Squish) over a base a command opened
// for its own length, so the commands read both kinds alike. Offsets of -1 mean the index
// gives no message for that number. A base counted is noted in the slot's FirstNo.
std::int32_t MessageCount(Session& slot, BaseReader& base, char kind);
// The count of an area of the list, read from a base opened for the count alone: the base of
// the first area with its tag (the selected group's own base for the selected tag).
std::int32_t AreaMessageCount(Session& slot, const AreaList& areas, const Area& area);
std::int64_t ArticleOffset(BaseReader& base, char kind, std::int32_t article);
// Reads the message at that offset into message (its storage reused), the fields and text
// in the article code page of the encoding; false when the base holds no readable message
// there.
bool ReadArticleHeader(BaseReader& base, char kind, std::int64_t offset, ArticleEncoding encoding,
                       StoredMessage& message);
bool ReadArticleMessage(BaseReader& base, char kind, std::int64_t offset, ArticleEncoding encoding,
                        StoredMessage& message);

// An article's message as read, and where it lies, so that the head derivation can read its
// text when it needs the origin line. A command walking a range keeps one for all of it.
struct ArticleSource {
  char kind = 'S';
  ArticleEncoding encoding = ArticleEncoding::Koi8R;
  std::int64_t offset = -1;
  StoredMessage message;
  bool textLoaded = false;  // message holds the text lines
};

// How the head derivation finds the sender address when the base gives none.
enum class SenderAddress {
  AsRead,              // kept as the reader gave it
  MsgIdWord,           // the first word of the MSGID value
  MsgIdWordOrOrigin,   // that word; when it is no FTN address, the origin line, if any
  FtnWordElseOrigin,   // that word when it is an FTN address, else the origin line or nothing
};

// The head values the article commands derive from a message.
struct ArticleHead {
  std::string From;       // the From value
  std::string MessageId;  // the Message-ID
  std::string Date;
};

// Shared by the article commands.
std::string ArticleDate(const StoredMessage& message);
void FillSenderAddress(BaseReader& base, ArticleSource& source, SenderAddress rule);
ArticleHead DeriveArticleHead(BaseReader& base, ArticleSource& source, SenderAddress rule);
// The address of the topmost " * Origin:" line; false when the text has none.
bool FindOriginAddress(const LineList& text, std::string& address);
std::pair<std::int32_t, std::int32_t> ParseRange(const std::string& text);

// The command line after its first count characters, trimmed of bytes 0x00 to 0x20.
std::string ArgumentsAfter(const std::string& line, std::size_t count);
// Appends a value to a reply line with CR and LF (and TAB, for overview fields) made
// blanks, so that no stored text can break the framing of a reply.
void AppendHeaderValue(std::string& line, std::string_view value);
void AppendOverviewField(std::string& line, std::string_view value);

}  // namespace drav

// The state of one newsreader connection (a slot) and the fixed table of eight slots.
// Plain data; the operations on it live in the service core beside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fido/DateTime.h"
#include "server/ServerComponent.h"
#include "util/FileOp32.h"

namespace drav {

using LineList = std::vector<std::string>;

inline constexpr int JamHeaderSize = 76;

// The files of the base a slot's command reads, opened by the readers when first needed and
// closed when the command ends, so that the next command sees what a tosser changed since.
enum class BaseFileKind { Header, Index, Text };  // .jhr or .sqd; .jdx or .sqi; .jdt
struct BaseFiles {
  std::string Path;               // the base they belong to, without extension
  std::array<ByteFile, 3> Files;  // by BaseFileKind
  std::vector<unsigned char> IndexBlock;  // index bytes read ahead, from IndexBlockAt on
  std::uint64_t IndexBlockAt = 0;
};

struct NNServ {
  std::string Group;            // selected newsgroup (upper-case tag); empty when none
  std::int32_t ArticleNo = 0;   // current article; 0 when none
  std::int32_t FirstNo = 0;     // 1 once a message count was read
  std::string BasePath;         // base of the selected group, without extension
  std::string LastCommand;      // "[S] " in front while a multi-line reply goes out
  std::array<std::uint8_t, JamHeaderSize> JamHeader{};  // last JAM message header, as stored
  LineList Text;                // lines of the article being read or posted
  LineList Reply;               // lines of a multi-line reply waiting to be sent
  std::string PeerIP;
  std::string PeerHost;
  SocketId Socket = 0;
  bool Connected = false;
  std::int32_t SlotNo = 0;
  TDateTime LastActive = 0;
  std::string InLine;           // command line received so far
  bool InLineTooLong = false;   // the line received so far outgrew InLine; it is dropped
  bool Posting = false;         // receiving the article that follows a POST
  std::size_t PostBytes = 0;    // bytes of the article received so far, line ends included
  bool PostAllowed = false;
  std::string MsgFrom;
  std::string MsgTo;
  std::string MsgSubject;
  std::string MsgFromAddr;
  std::string MsgToAddr;
  std::string MsgId;
  std::string MsgRfcReplyTo;
  std::string MsgReplyAddr;
  bool Busy = false;            // the dispatcher is handling an event of this slot
  std::string MsgDate;
  BaseFiles OpenBase;           // open only while a command runs
};

inline constexpr int SlotCount = 8;

// The slot table; slot i (1 to 8) is at index i - 1.
using SlotTable = std::array<NNServ, SlotCount>;

}  // namespace drav

// The state of one newsreader connection (a slot) and the fixed table of eight slots.
// Plain data; the operations on it live in the service core beside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/date_time.h"
#include "nntp/transport.h"
#include "core/line_list.h"

namespace drav {

struct Session {
  std::string Group;            // selected newsgroup (upper-case tag); empty when none
  std::int32_t ArticleNo = 0;   // current article; 0 when none
  std::int32_t FirstNo = 0;     // the first article number LIST shows for a base it cannot
                                // count: 1 once the slot counted any base, 0 before
  std::string BasePath;         // base of the selected group, without extension
  std::string LastCommand;      // "[S] " in front while a multi-line reply goes out
  LineList Text;                // lines of the article being posted
  LineList Reply;               // lines of a multi-line reply waiting to be sent
  std::string PeerIP;
  std::string PeerHost;
  SocketId Socket = 0;
  bool Connected = false;
  std::int32_t SlotNo = 0;
  DaysSince1899 LastActive = 0;
  std::string InLine;           // command line received so far
  bool InLineTooLong = false;   // the line received so far outgrew InLine; it is dropped
  bool Posting = false;         // receiving the article that follows a POST
  std::size_t PostBytes = 0;    // bytes of the article received so far, line ends included
  bool PostAllowed = false;
  bool Busy = false;            // the dispatcher is handling an event of this slot
};

inline constexpr int SlotCount = 8;

// The slot table; slot i (1 to 8) is at index i - 1.
using SlotTable = std::array<Session, SlotCount>;

}  // namespace drav

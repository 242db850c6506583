// The state of one newsreader connection (a slot), what the commands of all slots share, and
// the table of slots. Plain data; the operations on it live beside it in nntp/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/date_time.h"
#include "core/event_log.h"
#include "core/line_list.h"
#include "core/password_file.h"
#include "core/settings.h"
#include "ftn/ftn_address.h"
#include "msgbase/all_areas_message_ids.h"
#include "msgbase/area_list.h"
#include "msgbase/message_id_index.h"
#include "msgbase/netmail_owner.h"
#include "msgbase/overview_store.h"
#include "nntp/feed_history.h"
#include "nntp/post_rate.h"
#include "nntp/reply_stream.h"
#include "nntp/transport.h"

namespace drav {

// What a connection waits for while nothing of it runs.
enum class SlotWait {
  Input,  // a whole command line (or article line) from the peer
  Room,   // its output to drain below the low-water mark
  Slice,  // its next turn of the loop: its slice of time was used up
  Pause,  // the end of a pause of its own command
};

// What the article a slot receives follows: a POST, an IHAVE or a TAKETHIS.
enum class IncomingArticle { Post, Ihave, Takethis };

struct Session {
  std::string Group;            // selected newsgroup (upper-case tag); empty when none
  std::int32_t ArticleNo = 0;   // current article; 0 when none
  std::int32_t FirstNo = 0;     // the first article number LIST shows for a base it cannot
                                // count: 1 once the slot counted any base, 0 before
  std::string BasePath;         // base of the selected group, without extension
  std::string LastCommand;      // "[S] " in front while a multi-line reply goes out
  LineList Text;                // lines of the article being posted
  ReplyStream Reply;            // the running command's reply, while it has not ended
  std::string Unsent;           // reply bytes the transport has not taken yet
  SlotWait Waiting = SlotWait::Input;
  bool InputEnded = false;      // the peer sent the end of its input (a half-close)
  bool EndAfterReply = false;   // close the connection once the reply has been handed over
  std::string PeerIP;
  std::string PeerHost;
  std::string PeerGroup;        // the peer's address as the limit per address counts it
  SocketId Socket = 0;
  bool Connected = false;
  std::int32_t SlotNo = 0;
  std::string InLine;           // command line received so far
  bool InLineTooLong = false;   // the line received so far outgrew InLine; it is dropped
  bool Posting = false;         // receiving the article that follows a POST, IHAVE or TAKETHIS
  IncomingArticle Incoming = IncomingArticle::Post;  // which of them
  std::string IncomingId;       // the Message-ID an IHAVE or TAKETHIS named
  std::size_t PostBytes = 0;    // bytes of the article received so far, line ends included
  bool PostAllowed = false;
  bool FeedAllowed = false;     // a news-server peer: by FeedPeers, or a user with the feed right
  bool Busy = false;            // a command of this slot has begun and not ended
  std::int64_t QuietSinceMs = 0;  // loop time of the connection's last sign of life: a command
                                  // begun, an article ended, a reply ended or output written
  std::int64_t IdleWatchDueMs = 0;  // loop time the slot's silence watch fires at; 0 for none
  std::int64_t StartedMs = 0;   // loop time the connection began, or its TLS after STARTTLS
  bool CommandSeen = false;     // a command has begun since StartedMs
  bool Encrypted = false;       // the connection runs over TLS
  bool StartTlsAfterReply = false;  // TLS begins once the running reply has been handed over
  bool Authenticated = false;   // AUTHINFO took a name and its password
  std::string UserName;         // the name the connection logged in with; empty before
  std::string ReadRight = "*";  // wildmats of the served group names it may read and post to
  std::string PostRight = "*";
  MailOwner Mail;               // the logged-in user's name and address for his netmail group;
                                // an empty name when the connection has none
  std::string AuthUser;         // the name of AUTHINFO USER, waiting for its AUTHINFO PASS
  int AuthFailures = 0;         // wrong names or passwords on this connection so far
};

// The clock the service reads: connection times, packet names and dates. Tests put a fixed
// clock in its place.
using ClockFunction = DaysSince1899 (*)();

// What the commands of every slot share: the settings and the area list in force, each
// replaced whole by a reload (a command that waits keeps the snapshot it began with), the
// users of the log-in, whether TLS can begin, the clock, the posting gate's counters, the
// operator's log, the indexes and overview lines of the areas, and the feed's history.
struct ServiceState {
  SettingsRecord settings;
  AreaListSnapshot areas = std::make_shared<const AreaList>();
  std::vector<UserEntry> users;   // of the users file in force
  bool tlsReady = false;          // the certificate and key in force are loaded
  ClockFunction clock = Now;
  MsgIdSerials msgIdSerials;      // serials of the MSGIDs the gate makes
  unsigned temporaryFiles = 0;    // packets and work files written under a temporary name so far
  EventLog log;                   // connections accepted and refused, posts taken and refused
  MessageIdIndexCache messageIds;  // the areas' Message-ID indexes, checked at every use
  AllAreasMessageIds allMessageIds;  // which areas hold each Message-ID, from those indexes
  OverviewStore overviews;         // the areas' overview lines, checked at every use
  PostTimes postTimes;             // the last hour's posts of each poster, for the rate limit
  FeedHistory feedHistory;         // the Message-IDs news-server peers fed in
  // The Message-IDs of fed articles being taken in now, by the replies that take them (which
  // may outlive this state as the program ends, hence shared).
  std::shared_ptr<std::unordered_set<std::string>> feedsInFlight =
      std::make_shared<std::unordered_set<std::string>>();
};

// True while the slot is still occupied by the connection with this socket. A timer of a
// connection tests it when it fires: the connection may have ended meanwhile.
inline bool StillServes(const Session& slot, SocketId socket) {
  return slot.Connected && slot.Socket == socket;
}

// The slots, slot i at index i - 1, and what their commands share. The table grows when a
// connection finds every slot up to the Slots setting taken, and never shrinks: a slot stays
// where it is while timers of its connections wait, and a slot beyond a lowered setting
// serves its connection to the end and takes no new one.
struct SlotTable {
  std::deque<Session> sessions;
  // The slot last given each socket; an entry counts only while that slot still serves it.
  std::unordered_map<SocketId, Session*> bySocket;
  ServiceState shared;

  std::size_t size() const { return sessions.size(); }
  Session& operator[](std::size_t index) { return sessions[index]; }
  const Session& operator[](std::size_t index) const { return sessions[index]; }
  auto begin() { return sessions.begin(); }
  auto end() { return sessions.end(); }
  auto begin() const { return sessions.begin(); }
  auto end() const { return sessions.end(); }
};

}  // namespace drav

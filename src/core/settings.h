// The settings, named by their stored value names, with their built-in defaults, and the
// version texts. The service holds the record in force; the configuration store loads it.
#pragma once

#include <string>

#include "core/version.h"

namespace drav {

// The served charset: "KOI", "WIN" or "UTF8" in the settings store.
enum class ArticleEncoding { Koi8R, Win1251, Utf8 };

// How a group's served name is made of its area tag: "tags" (the tag as areas.bbs gives it,
// upper case) or "lower" (in lower case) in the settings store.
enum class GroupNameForm { Tags, Lower };

// The idle time-out in seconds, and the longest one taken: its milliseconds still fit the
// 32-bit count a timer takes.
inline constexpr int DefaultIdleTimeout = 600;
inline constexpr int MaxIdleTimeout = 2147483;

// How long a new connection may take to send its first command (TLS handshake included).
inline constexpr int DefaultFirstCommandTimeout = 30;
// How many connections one peer address (an IPv6 peer by its /64) may hold at a time.
inline constexpr int DefaultConnectionsPerAddress = 4;
// How many connections are served at a time, and the most that may be set.
inline constexpr int DefaultSlots = 8;
inline constexpr int MaxSlots = 1024;
// How often the areas are searched for articles to feed, in seconds, and the longest time.
inline constexpr int DefaultFeedScanSeconds = 10;
inline constexpr int MaxFeedScanSeconds = 86400;
// The highest post rate bound that may be set, per minute or per hour.
inline constexpr int MaxPostsPerHour = 1000000;
// How many days the history of fed articles remembers a Message-ID, and the most that may be set.
inline constexpr int DefaultFeedHistoryDays = 14;
inline constexpr int MaxFeedHistoryDays = 3650;

struct SettingsRecord {
  bool UseFQDN = true;
  ArticleEncoding Encoding = ArticleEncoding::Koi8R;
  std::string AreasBbsPath;   // the configuration store fills the absolute defaults
  std::string WorkPath;
  std::string MailerInbound;
  std::string Port = "119";
  std::string FidoAddress;  // the gate's own address; empty until the operator sets it
  std::string PktAddress;
  std::string UucpGateAddress;  // the gate named in REPLYTO of posted messages
  std::string AllowAddrMask = "*";
  std::string DenyAddrMask;
  std::string PostAddrMask = "localhost";
  std::string PostFlag;
  int IdleTimeout = DefaultIdleTimeout;  // seconds; 0 turns the time-out off
  std::string UsersFile;                 // name:hash lines for AUTHINFO; empty: none
  std::string TlsCertificate;            // PEM files; TLS is offered when both are set
  std::string TlsKey;
  std::string TlsPort = "563";           // the implicit TLS port; empty: no such listener
  int FirstCommandTimeout = DefaultFirstCommandTimeout;      // seconds; 0 turns it off
  int ConnectionsPerAddress = DefaultConnectionsPerAddress;  // 0: no limit per address
  int Slots = DefaultSlots;                                  // 1 to MaxSlots
  bool FtnQuotes = false;                // a posted follow-up's "> " quotes become FTN quotes
  int PostsPerMinute = 10;               // posts one poster may make; 0 for no bound
  int PostsPerHour = 60;
  std::string AnonymousRead = "*";       // wildmats of the groups those without a log-in
  std::string AnonymousPost = "*";       // may read and post to (posting also by PostAddrMask)
  GroupNameForm GroupNames = GroupNameForm::Tags;  // the form of the served group names
  std::string GroupPrefix;               // put before every served group name, e.g. "fido."
  bool LosslessArticles = true;          // what the served charset cannot hold goes in UTF-8
  bool Flowed = false;                   // long paragraph lines are served format=flowed
  std::string NetmailArea;               // the netmail base in areas.bbs form ("!path" JAM, "$path"
                                         // Squish, a bare path *.msg); empty: no netmail group
  std::string NetmailGroup = "NETMAIL";  // the served name of each user's netmail group
  std::string FeedPeers;                 // address masks of the news servers that may feed in
  int FeedHistoryDays = DefaultFeedHistoryDays;  // how long the fed Message-IDs are remembered
  std::string FeedTo;                    // the news servers articles are fed to (feed_peers.h)
  int FeedScanSeconds = DefaultFeedScanSeconds;  // how often the areas are searched for them
};

// What shapes an article's head values and body as served: the charset, whether what it
// cannot hold goes in UTF-8 instead, and whether long lines are flowed.
struct ServedForm {
  ArticleEncoding encoding = ArticleEncoding::Koi8R;
  bool lossless = true;
  bool flowed = false;
};

inline ServedForm ServedFormOf(const SettingsRecord& settings) {
  return ServedForm{settings.Encoding, settings.LosslessArticles, settings.Flowed};
}

}  // namespace drav

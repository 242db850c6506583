// The news servers the articles are fed to, as the FeedTo setting names them: host and port,
// and the user and password file of AUTHINFO; and the name of each peer's journal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace drav {

// The port a peer named without one is fed on.
inline constexpr int DefaultFeedPort = 119;

struct FeedPeer {
  std::string host;          // a host name, a dotted IPv4 address or an IPv6 address (no brackets)
  int port = DefaultFeedPort;
  std::string user;          // AUTHINFO USER; empty: no log-in
  std::string passwordFile;  // its first line is the AUTHINFO PASS; empty: none
  // How logs, windows and the journal name the peer: "host:port", an IPv6 host in brackets.
  std::string Name() const;
  bool operator==(const FeedPeer&) const = default;
};

// The peers of a FeedTo value and what is wrong with it. Entries are separated by commas;
// an entry is "host:port" (":port" may be left out for 119, an IPv6 host is written in
// brackets: "[::1]:1119"), then optionally, separated by blanks, "user=NAME" and
// "password=FILE" for AUTHINFO USER and PASS. Blank entries are passed over. An entry that
// cannot be read is left out and told in problems; so is a second entry for the same peer.
struct FeedPeerList {
  std::vector<FeedPeer> peers;
  std::vector<std::string> problems;
};
FeedPeerList ReadFeedPeers(std::string_view value);

// The name of the peer's journal file in WorkPath: "feed-" and the peer's name with every
// character but letters, digits, "." and "-" made "_", then ".journal".
std::string FeedJournalName(const FeedPeer& peer);

// The password of the peer's password file: its first line without its line end. False,
// with the system's reason, when the file cannot be read.
bool ReadFeedPassword(const std::string& passwordFile, std::string& password, std::string& reason);

}  // namespace drav

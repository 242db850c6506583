// The news servers the articles are fed to, as the FeedTo setting names them: host and port,
// and the user and password file of AUTHINFO; and the name of each peer's journal.
#include "nntp/feed_peers.h"

#include <fstream>

#include "core/files.h"

namespace drav {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words are views into text and last only as long as it does. Runs of blanks, and blanks at
// either end, yield no empty words.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !IsBlank(text[at])) ++at;
    if (at > start) words.push_back(text.substr(start, at - start));
  }
  return words;
}

// Five digits at most keep the sum under 100000, so it cannot overflow, and 65536 to 99999 fail
// the range test at the end. The port is overwritten even when the result is false.
bool ReadPort(std::string_view text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  port = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + (c - '0');
  }
  return port >= 1 && port <= 65535;
}

bool IsHostName(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (const char c : host) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter && c != '.' && c != '-' && c != '_') return false;
  }
  return true;
}

// A check of the characters, not of the address's structure: at least one colon, and otherwise hex
// digits, colons and the dots of an IPv4 tail.
bool IsIpv6Text(std::string_view host) {
  if (host.find(':') == std::string_view::npos) return false;
  for (const char c : host) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != ':' && c != '.') return false;
  }
  return true;
}

// Reads "host", "host:port", "[v6]" or "[v6]:port"; the reason it cannot, else empty.
std::string ReadHostAndPort(std::string_view text, FeedPeer& peer) {
  std::string_view portText;
  // Reading the front needs a text that is not empty. That holds because ReadFeedPeers skips
  // entries without words before they get here.
  if (text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return "has no \"]\" after its IPv6 address";
    // The host is stored without its brackets, and FeedPeer::Name puts them back. "[]" gives an
    // empty host, which the IPv6 check refuses for want of a colon.
    peer.host = std::string(text.substr(1, close - 1));
    if (!IsIpv6Text(peer.host)) return "names no IPv6 address in its brackets";
    const std::string_view rest = text.substr(close + 1);
    // With nothing after the bracket, the port stays as it was in the peer passed in.
    if (!rest.empty()) {
      if (rest.front() != ':') return "has something else than \":port\" after its IPv6 address";
      portText = rest.substr(1);
      if (!ReadPort(portText, peer.port)) return "has no port number from 1 to 65535";
    }
    return "";
  }
  const std::size_t colon = text.find(':');
  // A second colon can only mean a bare IPv6 address, in which the port could not be told from the
  // last group. It gets its own message before the text is split at the first colon.
  if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos) {
    return "writes an IPv6 address without brackets: \"[address]:port\"";
  }
  peer.host = std::string(text.substr(0, colon));
  if (!IsHostName(peer.host)) return "names no host";
  // "host:" is refused, since ReadPort takes no empty text, while "host" alone leaves the port as
  // it was.
  if (colon != std::string_view::npos && !ReadPort(text.substr(colon + 1), peer.port)) {
    return "has no port number from 1 to 65535";
  }
  return "";
}

// Reads one entry; the reason it cannot, else empty.
std::string ReadEntry(std::string_view entry, FeedPeer& peer) {
  const std::vector<std::string_view> words = Words(entry);
  const std::string fault = ReadHostAndPort(words.front(), peer);
  if (!fault.empty()) return fault;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    // The size tests send a bare "user=" or "password=" to the error branch. When a word is given
    // twice, the later one holds.
    if (word.starts_with("user=") && word.size() > 5) {
      peer.user = std::string(word.substr(5));
    } else if (word.starts_with("password=") && word.size() > 9) {
      peer.passwordFile = ExpandFullPath(std::string(word.substr(9)));
    } else {
      return "has \"" + std::string(word) + "\", which is neither user=NAME nor password=FILE";
    }
  }
  // Tested after all words are read, so the two may come in either order. A user without a
  // password file is accepted.
  if (!peer.passwordFile.empty() && peer.user.empty()) return "has a password file but no user=NAME";
  return "";
}

}  // namespace

// This text also decides whether two entries are the same peer and gives the journal its file
// name, so a change to its form would make existing journals go unfound.
std::string FeedPeer::Name() const {
  const std::string shown = host.find(':') == std::string::npos ? host : "[" + host + "]";
  return shown + ":" + std::to_string(port);
}

FeedPeerList ReadFeedPeers(std::string_view value) {
  FeedPeerList list;
  std::size_t at = 0;
  // The bound includes the end, where an empty value or a trailing comma leaves one last empty
  // entry, skipped below. After the final entry at is one past the size, which ends the loop.
  while (at <= value.size()) {
    std::size_t comma = value.find(',', at);
    if (comma == std::string_view::npos) comma = value.size();
    const std::string_view entry = value.substr(at, comma - at);
    at = comma + 1;
    if (Words(entry).empty()) continue;
    FeedPeer peer;
    const std::string fault = ReadEntry(entry, peer);
    const std::string shown = "FeedTo entry \"" + std::string(Words(entry).front()) + "\"";
    if (!fault.empty()) {
      // A faulty entry costs only itself: its problem is noted and the entries after it are still
      // read.
      list.problems.push_back(shown + " " + fault + ": not fed");
      continue;
    }
    bool twice = false;
    // Host and port both count, so one host on two ports makes two peers. Of two equal entries the
    // first stays, with its user and password file.
    for (const FeedPeer& other : list.peers) twice = twice || other.Name() == peer.Name();
    if (twice) {
      list.problems.push_back(shown + " names a peer named before: fed once");
      continue;
    }
    list.peers.push_back(std::move(peer));
  }
  return list;
}

// The colon before the port, brackets and any other character outside the kept set become "_", so
// the result is a single plain file name: "news.example:119" gives
// "feed-news.example_119.journal".
std::string FeedJournalName(const FeedPeer& peer) {
  std::string name = "feed-";
  for (const char c : peer.Name()) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    name += kept ? c : '_';
  }
  return name + ".journal";
}

bool ReadFeedPassword(const std::string& passwordFile, std::string& password, std::string& reason) {
  reason = UnreadableReason(passwordFile);
  std::ifstream in(passwordFile, std::ios::binary);
  if (!reason.empty() || !in) {
    // The reason found by the first check goes before the stream's own; the system's error is used
    // only when that check found nothing.
    if (reason.empty()) reason = SystemErrorText();
    return false;
  }
  // Only the first line is the password, and blanks in it are kept. The "\r" of a CRLF line end is
  // taken off below, as it would otherwise be sent as part of the password.
  std::getline(in, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return true;
}

}  // namespace drav

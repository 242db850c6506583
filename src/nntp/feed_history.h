// The history of the articles news-server peers fed in: each Message-ID taken, when, and from
// which peer, kept in a file of WorkPath across restarts and forgotten after its days.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace drav {

// The name of the history file in WorkPath.
inline constexpr const char* FeedHistoryFile = "feed-history";

// One article taken: its Message-ID, the time in seconds since 1970, and the peer's address
// as the log writes it (dotted IPv4, standard IPv6 text).
struct FeedHistoryEntry {
  std::string messageId;
  std::int64_t takenAt = 0;
  std::string peer;
};

// The file's line of an entry, without its line end: the time, a TAB, the peer, a TAB, the
// Message-ID.
std::string FeedHistoryLine(const FeedHistoryEntry& entry);
// The entries of a history file's text, in its order. Only whole lines count: a last line
// without its line end (torn by a crash while it was appended) is passed over, and so is any
// line that is not a time of digits, a peer without blanks and a valid Message-ID.
std::vector<FeedHistoryEntry> ParseFeedHistory(std::string_view text);

// The history in force: held in memory, appended to its file as each article is taken, the
// file rewritten whole under a temporary name and renamed over the old one when it is read
// with lines to drop and when the lines of forgotten entries outnumber the kept ones. A crash
// leaves the old file, or the new one, with at most a torn last line.
class FeedHistory {
 public:
  // Makes the history that of the file (WorkPath and FeedHistoryFile), read when it is
  // another file than the one held, keeping the entries of the last keepDays days as of now.
  // A file that cannot be read is an empty history; problem then says why (empty otherwise,
  // also for a file that does not exist yet).
  void Use(const std::string& path, int keepDays, std::int64_t now, std::string& problem);
  // True when an article of this Message-ID was taken within the kept days.
  bool Has(std::string_view messageId) const;
  // True when the article of this Message-ID came in from that peer.
  bool CameFrom(std::string_view messageId, std::string_view peer) const;
  // Notes the article taken now from the peer and appends it to the file. False, with failure
  // naming the file and the system's error, when it could not be appended; it is held in
  // memory all the same.
  bool Record(const std::string& messageId, const std::string& peer, std::int64_t now, std::string& failure);
  // Forgets the entries older than the kept days as of now.
  void Expire(std::int64_t now);
  std::size_t size() const { return byId_.size(); }
  const std::string& Path() const { return path_; }

 private:
  struct Taken {
    std::int64_t takenAt = 0;
    std::string peer;
  };
  bool Rewrite(std::string& failure);

  std::string path_;
  bool used_ = false;
  std::int64_t keepSeconds_ = 0;
  std::unordered_map<std::string, Taken> byId_;
  std::deque<std::pair<std::int64_t, std::string>> inOrder_;  // (taken at, Message-ID), oldest first
  std::size_t fileLines_ = 0;                                 // lines in the file, kept or forgotten
};

}  // namespace drav

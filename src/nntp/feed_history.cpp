// The feed history: its file's lines written and read, the entries held by Message-ID and in
// the order taken, appended one line at a time and rewritten whole by rename.
#include "nntp/feed_history.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/files.h"
#include "ftn/ftn_address.h"

namespace drav {

namespace {

constexpr std::int64_t SecondsPerDay = 86400;
// The file is rewritten once forgotten lines outnumber kept ones by this many at least, so
// that a small history is not rewritten for every line it forgets.
constexpr std::size_t RewriteSlack = 256;

// The limit of 18 digits keeps the value under 10^18, which fits in 64 bits, so the std::stoll in
// ParseFeedHistory cannot overflow.
bool IsDigits(std::string_view text) {
  if (text.empty() || text.size() > 18) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A TAB or line end inside the peer would break the line into wrong fields. The cast keeps bytes
// above 0x7F from comparing as negative where char is signed.
bool IsPeerText(std::string_view text) {
  if (text.empty() || text.size() > 255) return false;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
  }
  return true;
}

// Writes all of the text to the descriptor; false on a write error.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // A write may take only part of the text; the loop goes on with the rest.
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The whole text of the file, into text; false when it exists and cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text, bool& exists) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  exists = fd >= 0;
  // A missing file is a success with exists false and empty text, so the caller can tell a first
  // start from a file it may not open.
  if (fd < 0) return errno == ENOENT;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return ok;
}

}  // namespace

std::string FeedHistoryLine(const FeedHistoryEntry& entry) {
  return std::to_string(entry.takenAt) + "\t" + entry.peer + "\t" + entry.messageId;
}

std::vector<FeedHistoryEntry> ParseFeedHistory(std::string_view text) {
  std::vector<FeedHistoryEntry> entries;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t first = line.find('\t');
    // A missing first TAB passes its npos on, so the one test below covers a line with no TAB and
    // a line with just one.
    const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view time = line.substr(0, first);
    const std::string_view peer = line.substr(first + 1, second - first - 1);
    const std::string_view id = line.substr(second + 1);
    // The digits are checked before std::stoll sees them, since it throws on text that is not a
    // number.
    if (!IsDigits(time) || !IsPeerText(peer) || !IsValidMessageId(id)) continue;
    entries.push_back(FeedHistoryEntry{std::string(id), std::stoll(std::string(time)), std::string(peer)});
  }
  return entries;
}

void FeedHistory::Use(const std::string& path, int keepDays, std::int64_t now, std::string& problem) {
  problem.clear();
  // Set before the paths are compared, so that a changed number of days takes effect for the file
  // already held. Three days make 259200 seconds.
  keepSeconds_ = static_cast<std::int64_t>(keepDays) * SecondsPerDay;
  if (used_ && path == path_) return Expire(now);
  used_ = true;
  path_ = path;
  byId_.clear();
  inOrder_.clear();
  fileLines_ = 0;
  std::string text;
  bool exists = false;
  if (!ReadWholeFile(path, text, exists)) {
    problem = "cannot read " + path + ": " + SystemErrorText();
    return;
  }
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  // A torn end forces a rewrite even if all whole lines are kept: the next line appended would
  // otherwise join the torn text and be lost with it.
  const bool torn = !text.empty() && text.back() != '\n';
  for (FeedHistoryEntry& entry : ParseFeedHistory(text)) {
    if (entry.takenAt < now - keepSeconds_) continue;
    // When an ID stands in the file twice, its first line wins. The deque gets an entry just when
    // the map does, so both hold the same IDs.
    const auto [at, isNew] = byId_.try_emplace(entry.messageId, Taken{entry.takenAt, std::move(entry.peer)});
    if (isNew) inOrder_.emplace_back(entry.takenAt, at->first);
  }
  fileLines_ = lines;
  // Expired, malformed and repeated lines all make the line count exceed the entries held: 10
  // lines with 2 expired leave 8, so the file is rewritten. A file with nothing to drop stays
  // untouched.
  if (exists && (torn || lines != byId_.size()) && !Rewrite(problem)) problem = "cannot rewrite: " + problem;
}

bool FeedHistory::Has(std::string_view messageId) const { return byId_.contains(std::string(messageId)); }

bool FeedHistory::CameFrom(std::string_view messageId, std::string_view peer) const {
  const auto found = byId_.find(std::string(messageId));
  return found != byId_.end() && found->second.peer == peer;
}

bool FeedHistory::Record(const std::string& messageId, const std::string& peer, std::int64_t now,
                         std::string& failure) {
  // Expiring first lets an ID whose days have run out be recorded anew. It also puts any rewrite
  // before the open below; a descriptor opened earlier would append to the file that the rename
  // replaced.
  Expire(now);
  // An ID still held keeps its first time and peer, and nothing is appended.
  if (!byId_.try_emplace(messageId, Taken{now, peer}).second) return true;
  inOrder_.emplace_back(now, messageId);
  const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    failure = "cannot open " + path_ + ": " + SystemErrorText();
    return false;
  }
  // One write of the whole line: a crash leaves it whole or torn, and a torn one is passed
  // over when the file is read.
  const bool written = WriteAll(fd, FeedHistoryLine({messageId, now, peer}) + "\n");
  if (!written) failure = "cannot write " + path_ + ": " + SystemErrorText();
  ::close(fd);
  ++fileLines_;
  return written;
}

void FeedHistory::Expire(std::int64_t now) {
  // The scan stops at the first entry still within its days and relies on the oldest standing in
  // front. An entry exactly at the limit is kept.
  while (!inOrder_.empty() && inOrder_.front().first < now - keepSeconds_) {
    // The map entry goes first, because its key is read from the deque's front, which the next
    // line destroys.
    byId_.erase(inOrder_.front().second);
    inOrder_.pop_front();
  }
  // With 100 entries kept, the rewrite waits until the file holds more than 456 lines, that is,
  // more than 356 forgotten ones.
  if (fileLines_ > 2 * byId_.size() + RewriteSlack) {
    std::string failure;
    // A failure is not reported here. It leaves the line count as it was, so a later Expire tries
    // again.
    Rewrite(failure);
  }
}

bool FeedHistory::Rewrite(std::string& failure) {
  TemporaryFileGuard temporary(path_ + ".tmp");
  const int fd = ::open(temporary.Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    failure = "cannot create " + temporary.Path() + ": " + SystemErrorText();
    return false;
  }
  std::string text;
  // Written in the order taken, so that reading the file back restores the deque oldest first.
  for (const auto& [takenAt, id] : inOrder_) {
    const Taken& taken = byId_.at(id);
    text += FeedHistoryLine({id, takenAt, taken.peer}) + "\n";
  }
  // The data is synced before the rename, so that after a crash the real name does not lead to a
  // file whose contents had not reached the disk. The error text is taken before close can change
  // errno.
  bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
  if (!written) failure = "cannot write " + temporary.Path() + ": " + SystemErrorText();
  // close stands on the left so that it runs after a failed write too; its own failure also stops
  // the rename.
  written = ::close(fd) == 0 && written;
  if (!written) return false;
  if (std::rename(temporary.Path().c_str(), path_.c_str()) != 0) {
    failure = "cannot rename " + temporary.Path() + " to " + path_ + ": " + SystemErrorText();
    return false;
  }
  temporary.Keep();
  fileLines_ = inOrder_.size();
  return true;
}

}  // namespace drav

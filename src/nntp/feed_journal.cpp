// A peer's feed journal in WorkPath: the answer the peer gave for each Message-ID offered
// that is not to be offered again, as an append-only log compacted by a rename.
#include "nntp/feed_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/files.h"

namespace drav {

namespace {

// Reads "CODE <id>"; false for any other line.
bool ReadJournalLine(std::string_view line, int& code, std::string_view& messageId) {
  // Seven bytes are the shortest form: three digits, a blank and "<x>". The size test comes first,
  // which makes the fixed positions below valid to read.
  if (line.size() < 7 || line[3] != ' ') return false;
  code = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    code = code * 10 + (line[i] - '0');
  }
  messageId = line.substr(4);
  if (messageId.front() != '<' || messageId.back() != '>') return false;
  for (const char c : messageId) {
    if (static_cast<unsigned char>(c) <= ' ') return false;
  }
  // A well-formed line with a passing answer, such as 431, is refused as well, so Open does not
  // load it as an entry.
  return IsFinalFeedAnswer(code);
}

std::string JournalLine(std::string_view messageId, int code) {
  return std::to_string(code) + " " + std::string(messageId) + "\n";
}

// Writes all of the text to the descriptor; false on an error.
bool WriteAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool IsFinalFeedAnswer(int code) {
  return code == 235 || code == 239 || code == 435 || code == 437 || code == 438 || code == 439;
}

// Shared by Open and Record, so reading the file replays the answers as they were recorded, the
// latest for an ID replacing the one before. 235 and then 435 for one ID give two lines, one
// entry, an accepted count back at 0 and one surplus line.
void FeedJournal::Take(std::string messageId, int code) {
  ++lines_;
  lastCode_ = code;
  auto [entry, added] = answers_.try_emplace(std::move(messageId), code);
  if (!added) {
    // The old answer leaves the accepted count before it is overwritten; the new one is counted
    // below, whether the entry was added or replaced.
    if (IsAcceptedFeedAnswer(entry->second)) --accepted_;
    entry->second = code;
  }
  if (IsAcceptedFeedAnswer(code)) ++accepted_;
}

bool FeedJournal::Open(const std::string& path, std::string& reason) {
  path_ = path;
  answers_.clear();
  // Reset along with the map, so that opening another journal carries no counts over.
  lines_ = accepted_ = 0;
  lastCode_ = 0;
  if (!FileExists(path)) return true;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = SystemErrorText();
    return false;
  }
  std::ostringstream whole;
  whole << in.rdbuf();
  const std::string text = whole.str();
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      ++lines_;  // torn at its end: counted as surplus, never taken
      break;
    }
    // The line and the ID are views into text; Take gets its own string, which outlives them.
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    int code = 0;
    std::string_view messageId;
    if (ReadJournalLine(line, code, messageId)) {
      Take(std::string(messageId), code);
    } else {
      // A malformed line has no entry but still takes room in the file, so it counts as surplus
      // that Compact would remove.
      ++lines_;
    }
  }
  return true;
}

int FeedJournal::AnswerFor(std::string_view messageId) const {
  const auto found = answers_.find(std::string(messageId));
  return found == answers_.end() ? 0 : found->second;
}

bool FeedJournal::Record(std::string_view messageId, int code, std::string& reason) {
  Take(std::string(messageId), code);
  // Opened anew for each answer, so that after Compact has renamed a new file into place the next
  // answer goes to that file and not to the old one.
  const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    reason = SystemErrorText();
    return false;
  }
  const bool written = WriteAll(descriptor, JournalLine(messageId, code));
  if (!written) reason = SystemErrorText();
  ::close(descriptor);
  return written;
}

// Works in two phases: the new text and the list of dropped IDs are made without touching the map,
// and the entries and counts change only once the rename has succeeded. Any earlier failure
// therefore leaves memory matching the old file.
bool FeedJournal::Compact(const std::function<bool(std::string_view messageId)>& kept, std::string& reason) {
  std::string text;
  std::vector<std::string> dropped;
  for (const auto& [messageId, code] : answers_) {
    if (kept(messageId)) {
      text += JournalLine(messageId, code);
    } else {
      dropped.push_back(messageId);
    }
  }
  const std::string temporary = path_ + ".new";
  TemporaryFileGuard guard(temporary);
  const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    reason = SystemErrorText();
    return false;
  }
  // Synced before the rename, so that the journal's name is not moved to contents that a crash
  // could still lose.
  bool written = WriteAll(descriptor, text) && ::fsync(descriptor) == 0;
  if (!written) reason = SystemErrorText();
  ::close(descriptor);
  if (written && std::rename(temporary.c_str(), path_.c_str()) != 0) {
    reason = SystemErrorText();
    written = false;
  }
  if (!written) return false;
  guard.Keep();
  for (const std::string& messageId : dropped) {
    // The answer is looked up before the erase; afterwards it could no longer be told whether the
    // entry had counted as accepted.
    if (IsAcceptedFeedAnswer(answers_[messageId])) --accepted_;
    answers_.erase(messageId);
  }
  // The new file has one line for each entry, so SurplusLines falls to 0.
  lines_ = answers_.size();
  return true;
}

}  // namespace drav

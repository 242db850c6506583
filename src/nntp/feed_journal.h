// A peer's feed journal in WorkPath: the answer the peer gave for each Message-ID offered
// that is not to be offered again, as an append-only log compacted by a rename.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace drav {

// True for an answer after which an article is not offered to that peer again: taken (235,
// 239), not wanted (435, 438) or refused for good (437, 439). 431 and 436 ask for a later
// offer and are not kept.
bool IsFinalFeedAnswer(int code);
// True for an answer that says the peer took the article.
inline bool IsAcceptedFeedAnswer(int code) { return code == 235 || code == 239; }

// The journal's file holds one line per answer, "CODE <message-id>" and LF, appended as the
// answers come. A crash may tear the last line: a line without its LF at the end of the file,
// and any line that is not of that form, is passed over when the file is read. Compact
// writes the entries kept to a temporary file and renames it over the journal, so that a
// crash leaves the old file or the new one whole.
class FeedJournal {
 public:
  // Reads the journal at that path (a missing file is an empty journal). False, with the
  // system's reason, when it exists and cannot be read.
  bool Open(const std::string& path, std::string& reason);
  const std::string& Path() const { return path_; }

  // The final answer recorded for the Message-ID; 0 for none.
  int AnswerFor(std::string_view messageId) const;
  // Records a final answer: kept in memory, and appended to the file. False, with the
  // system's reason, when the file could not take it (the answer is kept in memory all the
  // same, so that the running feed offers nothing twice).
  bool Record(std::string_view messageId, int code, std::string& reason);

  // The last answer recorded (a line of the file), 0 before any.
  int LastCode() const { return lastCode_; }
  // Entries kept, and lines the file holds beyond them (answers recorded again, lines torn).
  std::size_t Size() const { return answers_.size(); }
  std::size_t SurplusLines() const { return lines_ - answers_.size(); }
  // The counts of the entries: taken by the peer, and not wanted or refused.
  std::size_t AcceptedCount() const { return accepted_; }
  std::size_t RefusedCount() const { return answers_.size() - accepted_; }

  // Keeps only the entries whose Message-ID kept() holds, and writes the file anew with
  // them. False, with the system's reason, when the new file could not be written; the old
  // file then stays, and so do the entries in memory.
  bool Compact(const std::function<bool(std::string_view messageId)>& kept, std::string& reason);

 private:
  void Take(std::string messageId, int code);
  std::string path_;
  std::unordered_map<std::string, int> answers_;
  std::size_t lines_ = 0;
  std::size_t accepted_ = 0;
  int lastCode_ = 0;
};

}  // namespace drav

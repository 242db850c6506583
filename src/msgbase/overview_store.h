// The overview lines of the areas' articles, kept between commands and across restarts in
// named files under WorkPath and checked against the base files, so that a repeated overview
// reads no base.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/digest.h"
#include "core/event_log.h"
#include "core/files.h"
#include "core/settings.h"
#include "msgbase/area_list.h"
#include "msgbase/base_contents.h"
#include "msgbase/message_id_index.h"

namespace drav {

// What a kept line was made from: the digest of the stored message and of its References (the
// Message-IDs of its ancestors). A line whose key is found again is the line a fresh read makes.
// Its shape is the digest of the same References and of the message's header with its text's
// place and length in place of the text, which a header read alone gives; 0 when there is none.
using LineKey = std::uint64_t;

// An article's overview line after its number: Subject, From, Date, Message-ID, References,
// :bytes and :lines, each after a TAB; and whether a value held a TAB that the line made a
// blank, so that HDR, which keeps TABs, cannot take the value from the line.
struct OverviewEntry {
  std::string fields;
  bool tabsBlanked = false;
};

// The lines kept for one base in one served form, in a file of their own. A line is served
// without reading the base while the base's files stay as they were when the line was last
// checked; after a change, once the shape of the message as it is now, or failing that its
// key, is found to be the one the line was made from.
//
// Kept lines survive the process when their file has a name: the slots that say where each
// line lies, what it was made from and whether it was checked against the base's files as
// they were last seen are saved beside it (a file replaced whole, whose digest tells one a
// crash tore). A later process takes them only when they are whole, name the same
// base and form, and belong to the lines file as it is (a tag at its head, renewed whenever
// the file starts afresh, and the digest of its bytes); and trusts the lines checked then
// only once Check finds the base's files as they were.
class OverviewLines {
 public:
  // Lines in a scratch file, gone with it.
  explicit OverviewLines(ByteFile&& file);
  // Lines in the file of that name, their slots saved in savePath, restored from there when
  // they belong to this file and to what key names (the base and its served form).
  OverviewLines(ByteFile&& file, std::string linesPath, std::string savePath, std::string key);
  // Saves the slots, as Save does.
  ~OverviewLines();
  OverviewLines(const OverviewLines&) = delete;
  OverviewLines& operator=(const OverviewLines&) = delete;

  // The article's line when it was checked since the base's files last changed.
  bool TrustedLine(std::int32_t article, OverviewEntry& line);
  // The article's line when it was made from a message of that shape (never for shape 0);
  // trusted from then on.
  bool LineWithShape(std::int32_t article, LineKey shape, OverviewEntry& line);
  // The article's line when it was made from what the key names, or the line of a later
  // article that was, as a pack moves messages down; trusted from then on, under the shape
  // the message has now.
  bool LineWithKey(std::int32_t article, LineKey key, LineKey shape, OverviewEntry& line);
  // Keeps the line made from what the key and shape name, trusted until the base's files
  // change. A line that cannot be written is not kept, and nothing more is kept in this file.
  void Keep(std::int32_t article, LineKey key, LineKey shape, const OverviewEntry& line);

  // A command begins over a base of that many articles: slots for them all, and the file
  // may start afresh.
  void MakeRoomFor(std::int32_t count);
  // The base's files have changed, or may change unseen: every line is to be checked again.
  void Distrust();
  // The base's files as they are now: the digest of their header and index bytes (none when
  // it cannot be had) and the size of the text file. Unless both are what the trusted lines
  // were checked against, every line is distrusted.
  // With the part of a JAM base's files as they are now (JamPartOf), kept for Grew.
  void Check(std::optional<std::uint64_t> contents, std::int64_t textSize,
             std::optional<JamPart> part = std::nullopt);
  // Whether the trusted lines were checked against files of that digest and text size.
  bool CheckedAgainst(std::optional<std::uint64_t> contents, std::int64_t textSize) const;
  // The part of a JAM base's files the trusted lines were checked against; none when not known.
  const std::optional<JamPart>& CheckedPart() const { return part_; }
  std::int64_t CheckedTextSize() const { return textSize_; }
  // The part of a JAM base's files the trusted lines were checked against, when it was not
  // known (lines restored from their files), found as the files are now that they hold.
  void KnowPart(std::optional<JamPart> part);
  // Messages were appended to the JAM base, whose files still hold CheckedPart as it was, and
  // the References of the articles before them stay: the trusted lines stay trusted, now
  // against the files of that digest, text size and part.
  void Grew(std::optional<std::uint64_t> contents, std::int64_t textSize, JamPart part);
  // Writes the slots to savePath when anything changed since the last save, after the lines
  // they name are written; does nothing for a scratch file. Nothing is synced: the slots
  // hold the digest of the lines, which tells lines a crash kept from the disk. Due: the same, when
  // the last save (or the making) is at least SaveInterval older than now.
  void Save();
  void SaveWhenDue(std::int64_t now);
  // Nanoseconds between saves while lines change: a crash loses at most that much work,
  // and commands seldom wait for the disk.
  static constexpr std::int64_t SaveInterval = 10'000'000'000;
  // Removes the named files: the lines are no longer kept, and nothing more is saved.
  void Forget();

  // The scratch file starts afresh when the lines it holds that no article uses any more
  // take more than this beyond those in use (all lines then go, and are made anew).
  static constexpr std::uint64_t SpareBytes = 8 << 20;
  static constexpr std::size_t ReadBlockSize = 128 * 1024;
  static constexpr std::size_t WriteBlockSize = 64 * 1024;
  // Longer lines are made anew each time.
  static constexpr std::size_t LongestKeptLine = 0x7FFF;
  // The lines file begins with its tag.
  static constexpr std::uint64_t LinesStart = 8;
  // How far beyond an article a line whose key it does not match is looked for.
  static constexpr std::size_t MoveSearch = 1024;

 private:
  // 24 bytes an article: areas of a hundred thousand articles and more are kept.
  struct Slot {
    LineKey key = 0;
    LineKey shape = 0;
    std::uint32_t at = 0;           // where the line lies among the kept bytes
    std::uint16_t length : 15 = 0;  // 0 when none is kept
    std::uint16_t tabsBlanked : 1 = 0;
    std::uint16_t checked = 0;      // the generation in which the line was last found valid
  };
  Slot* SlotOf(std::int32_t article);
  const Slot* MovedSlotWithKey(std::size_t at, LineKey key);
  bool ReadLine(const Slot& slot, OverviewEntry& line);
  bool Flush();
  void StartAfresh();
  void Restore(const std::string& key);
  // What the saved slots begin with, up to the slots themselves.
  std::string SlotsHead() const;

  ByteFile file_;
  std::string linesPath_;
  std::string savePath_;          // empty for a scratch file, or once forgotten
  std::string key_;
  std::uint64_t tag_ = 0;          // at the lines file's head
  std::optional<std::uint64_t> contents_;  // what the trusted lines were checked against
  std::int64_t textSize_ = -1;
  std::optional<JamPart> part_;    // of a JAM base's files then, when known
  bool dirty_ = true;              // changed since the slots were saved
  std::int64_t savedAt_ = 0;       // when the slots were last saved, 0 before any
  bool failed_ = false;          // a write failed: nothing more is kept
  std::uint16_t generation_ = 1;  // never 0, which no slot is checked in
  std::vector<Slot> slots_;      // article n at n - FirstArticleNo
  std::uint64_t written_ = LinesStart;  // bytes in the file, in use or not
  DigestStream linesDigest_;     // of the bytes written from LinesStart on
  std::string pending_;          // the bytes after those, not written yet
  std::uint64_t inUse_ = 0;      // bytes of the lines the slots name
  std::vector<char> block_;      // the file's bytes from blockAt_ on, as last read
  std::uint64_t blockAt_ = 0;
  std::size_t lastMove_ = 0;     // how far on the last moved line was found
};

// The lines of the bases seen so far, up to KeptBases of them (the one used longest ago
// goes first). Each use compares the base's files (headers, index and, for JAM, texts) with
// the stamps the lines were checked under; lines checked so shortly after the files changed
// that a change might keep the stamps (StampSettledAt) are checked again at the next command.
// Files whose stamps changed but whose header and index bytes (and text size) did not keep
// the lines trusted: a touch costs a read of those files.
class OverviewStore {
 public:
  OverviewStore() = default;
  explicit OverviewStore(FileClock clock) : clock_(clock) {}

  // The lines of the base in that served form (charset, lossless, flowed), their files in
  // the directory under names of their own (a scratch file when those are held by another);
  // null when no file can be had there (the log says why, once until Clear).
  // Lines checked against a JAM base that messages were appended to since stay trusted when
  // referencesStay, asked with the number of articles the base held then, says that their
  // References stay (MessageIdIndex::ReferencesOfFirstStay); without it they are checked again.
  // The digests this takes of the base's files go to taken, before referencesStay is asked,
  // for the command's other uses of them; it stays empty when none were taken.
  std::shared_ptr<OverviewLines> LinesOf(const std::string& directory, const std::string& basePath, BaseKind kind,
                                         ServedForm form, const EventLog& log,
                                         const std::function<bool(std::int32_t)>& referencesStay = nullptr,
                                         std::optional<TakenDigests>* taken = nullptr);
  // Drops every base's lines, as after a reload of the settings and the area list; their
  // files stay for the next use.
  void Clear();

  static constexpr std::size_t KeptBases = 64;

 private:
  struct Stamp {
    BaseStamp base;
    FileStamp text;
    bool operator==(const Stamp&) const = default;
  };
  struct Entry {
    Stamp stamp;
    bool settled = false;
    std::uint64_t lastUse = 0;
    std::shared_ptr<OverviewLines> lines;
  };
  std::shared_ptr<OverviewLines> OpenLines(const std::string& directory, const std::string& key, const EventLog& log);

  FileClock clock_ = FileClockNow;
  std::unordered_map<std::string, Entry> entries_;  // by kind, served form and base path
  std::uint64_t uses_ = 0;
  bool reported_ = false;
};

}  // namespace drav

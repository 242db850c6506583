// The overview lines of the areas' articles, kept between commands and across restarts in
// named files under WorkPath and checked against the base files, so that a repeated overview
// reads no base.
#include "msgbase/overview_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "core/digest.h"
#include "msgbase/base_contents.h"
#include "msgbase/base_reader.h"
#include "msgbase/base_records.h"

namespace drav {

namespace {

// The saved slots: a mark, the size of a slot, the key's length and the key, the lines
// file's tag, the bytes it holds and their digest, the base's files the trusted lines were
// checked against, the generation they were checked in, the slots as they are in memory,
// and a digest of all before it. Neither file is synced: after a crash of the system the
// digests tell lines or slots that did not reach the disk.
constexpr char SlotsMark[8] = {'D', 'R', 'A', 'V', 'O', 'V', 'R', '3'};
constexpr std::size_t CheckBlockSize = 1 << 20;

template <typename Value>
void Put(std::string& out, const Value& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename Value>
bool Take(std::string_view& in, Value& value) {
  if (in.size() < sizeof value) return false;
  std::memcpy(&value, in.data(), sizeof value);
  in.remove_prefix(sizeof value);
  return true;
}

// The whole file; empty when it cannot be read.
std::string ReadSaved(const std::string& name) {
  ByteFile file;
  if (!OpenSharedRead(file, name)) return {};
  const std::int64_t size = ByteFileSize(file);
  if (size <= 0 || size > (std::int64_t{1} << 32)) return {};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  bytes.resize(ReadBytesAt(file, 0, bytes.data(), bytes.size()));
  return bytes;
}

// The digest of the lines file's bytes from its lines' start up to end, in a stream that
// later appends go on from; none when they cannot all be read.
std::optional<DigestStream> DigestOfLines(ByteFile& file, std::uint64_t end) {
  DigestStream digest;
  std::vector<char> block(CheckBlockSize);
  for (std::uint64_t at = OverviewLines::LinesStart; at < end;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end - at));
    const std::size_t got = ReadBytesAt(file, at, block.data(), want);
    if (got == 0) return std::nullopt;
    digest.Add(block.data(), got);
    at += got;
  }
  return digest;
}

std::uint64_t NewTag() {
  std::random_device random;
  return (static_cast<std::uint64_t>(random()) << 32 | random()) ^ static_cast<std::uint64_t>(FileClockNow());
}

}  // namespace

OverviewLines::OverviewLines(ByteFile&& file) {
  file_.descriptor = file.descriptor;
  file.descriptor = -1;
  StartAfresh();
}

OverviewLines::OverviewLines(ByteFile&& file, std::string linesPath, std::string savePath, std::string key)
    : linesPath_(std::move(linesPath)), savePath_(std::move(savePath)), key_(std::move(key)) {
  file_.descriptor = file.descriptor;
  file.descriptor = -1;
  Restore(key_);
}

OverviewLines::~OverviewLines() { Save(); }

void OverviewLines::Restore(const std::string& key) {
  std::uint64_t tag = 0;
  const std::string saved = ReadSaved(savePath_);
  std::string_view in = saved;
  std::uint32_t keySize = 0;
  std::uint64_t written = 0, linesDigest = 0, slotCount = 0, digest = 0;
  std::uint8_t hasContents = 0;
  std::uint64_t contents = 0;
  std::int64_t textSize = -1;
  std::uint16_t checkedIn = 0;
  // Slots that are not whole, of another build's layout, or of another base are not taken.
  if (saved.size() <= sizeof digest) return StartAfresh();
  std::memcpy(&digest, saved.data() + saved.size() - sizeof digest, sizeof digest);
  in.remove_suffix(sizeof digest);
  if (DigestOf(in) != digest || in.substr(0, sizeof SlotsMark) != std::string_view(SlotsMark, sizeof SlotsMark)) {
    return StartAfresh();
  }
  in.remove_prefix(sizeof SlotsMark);
  std::uint32_t slotSize = 0;
  if (!Take(in, slotSize) || slotSize != sizeof(Slot) || !Take(in, keySize) || in.size() < keySize ||
      in.substr(0, keySize) != key) {
    return StartAfresh();
  }
  in.remove_prefix(keySize);
  if (!Take(in, tag) || !Take(in, written) || !Take(in, linesDigest) || !Take(in, hasContents) || !Take(in, contents) || !Take(in, textSize) ||
      !Take(in, checkedIn) || !Take(in, slotCount) || slotCount > in.size() / sizeof(Slot)) {
    return StartAfresh();
  }
  // The lines file must be the one the slots were saved for, and hold all they name.
  std::uint64_t fileTag = 0;
  const std::int64_t fileSize = ByteFileSize(file_);
  if (ReadBytesAt(file_, 0, &fileTag, sizeof fileTag) != sizeof fileTag || fileTag != tag || written < LinesStart ||
      fileSize < 0 || written > static_cast<std::uint64_t>(fileSize)) {
    return StartAfresh();
  }
  // And hold the very bytes they were saved for, which a crash may have left unwritten.
  std::optional<DigestStream> lines = DigestOfLines(file_, written);
  if (!lines || lines->Value() != linesDigest) return StartAfresh();
  linesDigest_ = std::move(*lines);
  slots_.resize(static_cast<std::size_t>(slotCount));
  inUse_ = 0;
  for (Slot& slot : slots_) {
    Take(in, slot);
    if (slot.length != 0 && (slot.at < LinesStart || slot.at + slot.length > written)) slot = Slot{};
    // Checked in the generation saved: trusted once Check finds the same base files.
    slot.checked = checkedIn != 0 && slot.checked == checkedIn ? generation_ : 0;
    inUse_ += slot.length;
  }
  tag_ = tag;
  written_ = written;
  contents_ = hasContents != 0 ? std::optional<std::uint64_t>(contents) : std::nullopt;
  textSize_ = textSize;
  dirty_ = false;
}

std::string OverviewLines::SlotsHead() const {
  std::string out(SlotsMark, sizeof SlotsMark);
  Put(out, static_cast<std::uint32_t>(sizeof(Slot)));
  Put(out, static_cast<std::uint32_t>(key_.size()));
  out += key_;
  Put(out, tag_);
  Put(out, written_);
  Put(out, linesDigest_.Value());
  Put(out, static_cast<std::uint8_t>(contents_ ? 1 : 0));
  Put(out, contents_.value_or(0));
  Put(out, textSize_);
  Put(out, generation_);
  Put(out, static_cast<std::uint64_t>(slots_.size()));
  return out;
}

void OverviewLines::Save() {
  if (savePath_.empty() || !dirty_ || failed_) return;
  if (!Flush()) return;
  // The slots go out as they lie in memory, with no copy made of them: a save of many keeps
  // commands waiting no longer than the system takes their bytes.
  const std::string head = SlotsHead();
  const std::string_view slots(reinterpret_cast<const char*>(slots_.data()), slots_.size() * sizeof(Slot));
  DigestStream digest;
  digest.Add(head.data(), head.size());
  digest.Add(slots.data(), slots.size());
  const std::uint64_t value = digest.Value();
  const std::string_view tail(reinterpret_cast<const char*>(&value), sizeof value);
  if (ReplaceFileWith(savePath_, {head, slots, tail}).empty()) dirty_ = false;
}

void OverviewLines::SaveWhenDue(std::int64_t now) {
  if (savedAt_ == 0) savedAt_ = now;
  if (now - savedAt_ < SaveInterval) return;
  Save();
  savedAt_ = now;
}

void OverviewLines::Forget() {
  if (savePath_.empty()) return;
  std::remove(savePath_.c_str());
  std::remove(linesPath_.c_str());
  savePath_.clear();
}

bool OverviewLines::CheckedAgainst(std::optional<std::uint64_t> contents, std::int64_t textSize) const {
  return contents && contents == contents_ && textSize == textSize_;
}

void OverviewLines::Check(std::optional<std::uint64_t> contents, std::int64_t textSize,
                          std::optional<JamPart> part) {
  if (CheckedAgainst(contents, textSize)) return;
  Distrust();
  contents_ = contents;
  textSize_ = textSize;
  part_ = part;
}

void OverviewLines::KnowPart(std::optional<JamPart> part) {
  if (!part_) part_ = part;
}

void OverviewLines::Grew(std::optional<std::uint64_t> contents, std::int64_t textSize, JamPart part) {
  dirty_ = true;
  contents_ = contents;
  textSize_ = textSize;
  part_ = part;
}

OverviewLines::Slot* OverviewLines::SlotOf(std::int32_t article) {
  if (article < FirstArticleNo) return nullptr;
  const auto at = static_cast<std::size_t>(article - FirstArticleNo);
  return at < slots_.size() ? &slots_[at] : nullptr;
}

bool OverviewLines::TrustedLine(std::int32_t article, OverviewEntry& line) {
  const Slot* slot = SlotOf(article);
  return slot != nullptr && slot->length != 0 && slot->checked == generation_ && ReadLine(*slot, line);
}

bool OverviewLines::LineWithShape(std::int32_t article, LineKey shape, OverviewEntry& line) {
  Slot* slot = SlotOf(article);
  if (slot == nullptr || slot->length == 0 || shape == 0 || slot->shape != shape) return false;
  if (!ReadLine(*slot, line)) return false;
  slot->checked = generation_;
  dirty_ = true;
  return true;
}

bool OverviewLines::LineWithKey(std::int32_t article, LineKey key, LineKey shape, OverviewEntry& line) {
  Slot* slot = SlotOf(article);
  if (slot == nullptr) return false;
  if (slot->length == 0) return false;
  if (slot->key != key) {
    // A pack moves messages to lower numbers: their lines are found a little further on,
    // and the next message's as far on as the last one's.
    const Slot* moved = MovedSlotWithKey(static_cast<std::size_t>(article - FirstArticleNo), key);
    if (moved == nullptr) return false;
    inUse_ += moved->length;
    inUse_ -= slot->length;
    *slot = *moved;
  }
  if (!ReadLine(*slot, line)) return false;
  slot->shape = shape;
  slot->checked = generation_;
  dirty_ = true;
  return true;
}

const OverviewLines::Slot* OverviewLines::MovedSlotWithKey(std::size_t at, LineKey key) {
  const auto holds = [&](std::size_t there) {
    return there < slots_.size() && slots_[there].length != 0 && slots_[there].key == key;
  };
  if (lastMove_ > 0 && holds(at + lastMove_)) return &slots_[at + lastMove_];
  // The search ends where no more lines are kept.
  for (std::size_t move = 1; move <= MoveSearch && at + move < slots_.size() && slots_[at + move].length != 0;
       ++move) {
    if (holds(at + move)) {
      lastMove_ = move;
      return &slots_[at + move];
    }
  }
  return nullptr;
}

void OverviewLines::Keep(std::int32_t article, LineKey key, LineKey shape, const OverviewEntry& line) {
  if (failed_ || article < FirstArticleNo || line.fields.empty() || line.fields.size() > LongestKeptLine) return;
  const auto at = static_cast<std::size_t>(article - FirstArticleNo);
  if (at >= slots_.size()) slots_.resize(at + 1);
  // Offsets are 32-bit: past them nothing more is kept until the file starts afresh.
  if (written_ + pending_.size() + line.fields.size() > std::numeric_limits<std::uint32_t>::max()) return;
  Slot& slot = slots_[at];
  inUse_ -= slot.length;
  slot.key = key;
  slot.shape = shape;
  slot.at = static_cast<std::uint32_t>(written_ + pending_.size());
  slot.length = static_cast<std::uint16_t>(line.fields.size()) & LongestKeptLine;
  slot.tabsBlanked = line.tabsBlanked ? 1 : 0;
  slot.checked = generation_;
  inUse_ += slot.length;
  dirty_ = true;
  pending_ += line.fields;
  if (pending_.size() >= WriteBlockSize && !Flush()) {
    // The lines not written cannot be served: nothing is kept any more.
    failed_ = true;
    slots_.clear();
    inUse_ = 0;
  }
}

void OverviewLines::MakeRoomFor(std::int32_t count) {
  // Lines of articles beyond the count stay: after a pack they are the lines of messages
  // now numbered lower, and they are trusted again only once their keys are found.
  slots_.resize(std::max(slots_.size(), static_cast<std::size_t>(std::max(count, 0))));
  // Between commands, so that no command loses the lines it has just kept.
  if (written_ + pending_.size() > 2 * inUse_ + SpareBytes + LinesStart) StartAfresh();
}

void OverviewLines::Distrust() {
  dirty_ = true;
  if (++generation_ != 0) return;
  // The generations have come round: no slot may seem checked in the next one.
  for (Slot& slot : slots_) slot.checked = 0;
  generation_ = 1;
}

void OverviewLines::StartAfresh() {
  slots_.assign(slots_.size(), Slot{});
  written_ = LinesStart;
  linesDigest_.Reset();
  pending_.clear();
  inUse_ = 0;
  block_.clear();
  dirty_ = true;
  // A new tag at once: slots saved for the old lines never name the new ones.
  tag_ = NewTag();
  if (!WriteBytesAt(file_, 0, &tag_, sizeof tag_)) {
    failed_ = true;
    slots_.clear();
  }
}

bool OverviewLines::Flush() {
  if (pending_.empty()) return true;
  if (!WriteBytesAt(file_, written_, pending_.data(), pending_.size())) return false;
  linesDigest_.Add(pending_.data(), pending_.size());
  written_ += pending_.size();
  pending_.clear();
  return true;
}

bool OverviewLines::ReadLine(const Slot& slot, OverviewEntry& line) {
  line.tabsBlanked = slot.tabsBlanked;
  if (slot.at >= written_) {
    line.fields.assign(pending_, static_cast<std::size_t>(slot.at - written_), slot.length);
    return true;
  }
  const bool inBlock = slot.at >= blockAt_ && slot.at + slot.length <= blockAt_ + block_.size();
  if (!inBlock) {
    // Lines are written in the order of the articles, and read so: a block serves many.
    // It ends where the bytes written so far end: what lies beyond is old or not there yet.
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(ReadBlockSize, slot.length), written_ - slot.at));
    block_.resize(want);
    block_.resize(ReadBytesAt(file_, slot.at, block_.data(), want));
    blockAt_ = slot.at;
    if (block_.size() < slot.length) return false;
  }
  line.fields.assign(block_.data() + (slot.at - blockAt_), slot.length);
  return true;
}

std::shared_ptr<OverviewLines> OverviewStore::LinesOf(const std::string& directory, const std::string& basePath,
                                                      BaseKind kind, ServedForm form, const EventLog& log,
                                                      const std::function<bool(std::int32_t)>& referencesStay,
                                                      std::optional<TakenDigests>* taken) {
  std::string key;
  key += kind;
  key += static_cast<char>('0' + static_cast<int>(form.encoding));
  key += form.lossless ? 'L' : '-';
  key += form.flowed ? 'F' : '-';
  key += basePath;
  const Stamp stamp{StampOfBase(basePath, kind), kind == 'J' ? StampOfFile(basePath + ".jdt") : FileStamp{}};
  auto found = entries_.find(key);
  if (found == entries_.end()) {
    std::shared_ptr<OverviewLines> lines = OpenLines(directory, key, log);
    if (!lines) return nullptr;
    if (entries_.size() >= KeptBases) {
      const auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        return a.second.lastUse < b.second.lastUse;
      });
      // Its files go with it, so that the files in WorkPath stay as few as the bases kept.
      oldest->second.lines->Forget();
      entries_.erase(oldest);
    }
    found = entries_.emplace(key, Entry{stamp, false, 0, std::move(lines)}).first;
  }
  Entry& entry = found->second;
  entry.lastUse = ++uses_;
  const std::int64_t now = clock_();
  // What the last commands kept, before this one changes more.
  entry.lines->SaveWhenDue(now);
  if (entry.settled && entry.stamp == stamp) return entry.lines;
  // Files changed so shortly before that they may change again without a new stamp: what is
  // checked against them now holds for this command only.
  entry.settled = StampSettledAt(stamp.base.header, now) && StampSettledAt(stamp.base.index, now) &&
                  StampSettledAt(stamp.text, now);
  entry.stamp = stamp;
  OverviewLines& lines = *entry.lines;
  const std::optional<JamPart> was = lines.CheckedPart();
  const BaseDigests digests = DigestBaseFiles(basePath, kind, was);
  if (taken != nullptr) *taken = TakenDigests{stamp.base, was, digests, now};
  if (lines.CheckedAgainst(digests.contents, stamp.text.size)) {
    // Lines restored from their files learn the part they were checked against.
    lines.KnowPart(digests.part);
    return entry.lines;
  }
  // An append leaves the part the lines were checked against, and the texts before it.
  if (was && digests.part && digests.earlier == was && stamp.text.size >= lines.CheckedTextSize() && referencesStay &&
      referencesStay(static_cast<std::int32_t>(was->indexSize / static_cast<std::int64_t>(JamIndexSize)))) {
    lines.Grew(digests.contents, stamp.text.size, *digests.part);
    return entry.lines;
  }
  lines.Check(digests.contents, stamp.text.size, digests.part);
  return entry.lines;
}

std::shared_ptr<OverviewLines> OverviewStore::OpenLines(const std::string& directory, const std::string& key,
                                                        const EventLog& log) {
  char name[32];
  std::snprintf(name, sizeof name, "drav-overview-%016llx", static_cast<unsigned long long>(DigestOf(key)));
  const std::string path = WithTrailingSeparator(directory.empty() ? std::string(".") : directory) + name;
  ByteFile file;
  if (OpenOwnFile(file, path + ".lines")) {
    return std::make_shared<OverviewLines>(std::move(file), path + ".lines", path + ".slots", key);
  }
  // Held by another (a command of before a reload still reading, another process), or not
  // to be made: lines of this process's own.
  const std::string why = OpenScratchFile(file, directory);
  if (why.empty()) return std::make_shared<OverviewLines>(std::move(file));
  if (!reported_) {
    WriteLog(log, "overview lines are not kept: no file can be made in " + directory + ": " + why);
    reported_ = true;
  }
  return nullptr;
}

void OverviewStore::Clear() {
  entries_.clear();
  reported_ = false;
}

}  // namespace drav

// The overview lines of the areas' articles, kept between commands in scratch files under
// WorkPath and checked against the base files, so that a repeated overview reads no base.
#include "msgbase/overview_store.h"

#include <algorithm>
#include <limits>

#include "msgbase/base_contents.h"
#include "msgbase/base_reader.h"

namespace drav {

OverviewLines::OverviewLines(ByteFile&& file) {
  file_.descriptor = file.descriptor;
  file.descriptor = -1;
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
  if (written_ + pending_.size() > 2 * inUse_ + SpareBytes) StartAfresh();
}

void OverviewLines::Distrust() {
  if (++generation_ != 0) return;
  // The generations have come round: no slot may seem checked in the next one.
  for (Slot& slot : slots_) slot.checked = 0;
  generation_ = 1;
}

void OverviewLines::StartAfresh() {
  slots_.assign(slots_.size(), Slot{});
  written_ = 0;
  pending_.clear();
  inUse_ = 0;
  block_.clear();
}

bool OverviewLines::Flush() {
  if (pending_.empty()) return true;
  if (!WriteBytesAt(file_, written_, pending_.data(), pending_.size())) return false;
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
                                                      BaseKind kind, ServedForm form, const EventLog& log) {
  std::string key;
  key += kind;
  key += static_cast<char>('0' + static_cast<int>(form.encoding));
  key += form.lossless ? 'L' : '-';
  key += form.flowed ? 'F' : '-';
  key += basePath;
  const Stamp stamp{StampOfBase(basePath, kind), kind == 'J' ? StampOfFile(basePath + ".jdt") : FileStamp{}};
  auto found = entries_.find(key);
  if (found == entries_.end()) {
    ByteFile file;
    const std::string why = OpenScratchFile(file, directory);
    if (!why.empty()) {
      if (!reported_) {
        WriteLog(log, "overview lines are not kept: no scratch file can be made in " + directory + ": " + why);
        reported_ = true;
      }
      return nullptr;
    }
    if (entries_.size() >= KeptBases) {
      entries_.erase(std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        return a.second.lastUse < b.second.lastUse;
      }));
    }
    found = entries_.emplace(key, Entry{stamp, std::nullopt, false, 0, std::make_shared<OverviewLines>(std::move(file))})
                .first;
  }
  Entry& entry = found->second;
  entry.lastUse = ++uses_;
  if (entry.settled && entry.stamp == stamp) return entry.lines;
  // Files changed within the settle time may change again without a new stamp: what is
  // checked against them now holds for this command only.
  const std::int64_t settledBefore = clock_() - MessageIdIndexCache::StampSettleTime;
  entry.settled = std::max({stamp.base.header.modifiedNs, stamp.base.index.modifiedNs, stamp.text.modifiedNs}) <
                  settledBefore;
  const bool textSized = entry.stamp.text.size == stamp.text.size;
  entry.stamp = stamp;
  const std::optional<std::uint64_t> contents = DigestOfBaseFiles(basePath, kind);
  if (!contents || contents != entry.contents || !textSized) entry.lines->Distrust();
  entry.contents = contents;
  return entry.lines;
}

void OverviewStore::Clear() {
  entries_.clear();
  reported_ = false;
}

}  // namespace drav

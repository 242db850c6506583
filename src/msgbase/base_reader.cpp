// The open files of one message base for one job, and the count, index look-up and record
// reads that the Squish and JAM readers share.
#include "msgbase/base_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "msgbase/base_records.h"

namespace drav {

BaseReader::BaseReader(std::string path, ReadMode mode) : path_(std::move(path)), mode_(mode) {}

ByteFile* BaseReader::File(BaseFileKind kind, const char* extension) {
  if (path_.empty()) return nullptr;
  ByteFile& file = files_[static_cast<std::size_t>(kind)];
  if (!IsByteFileOpen(file)) {
    if (!OpenSharedRead(file, path_ + extension)) return nullptr;
    if (mode_ == ReadMode::InBlocks) ReadInBlocks(file);
  }
  return &file;
}

bool BaseReader::ReadIndexField(ByteFile& index, std::uint64_t offset, unsigned char (&field)[4]) {
  std::vector<unsigned char>& block = indexBlock_;
  if (offset < indexBlockAt_ || offset - indexBlockAt_ + sizeof field > block.size()) {
    block.resize(IndexReadAheadSize);
    block.resize(ReadBytesAt(index, offset, block.data(), block.size()));
    indexBlockAt_ = offset;
    if (block.size() < sizeof field) return false;
  }
  std::memcpy(field, block.data() + (offset - indexBlockAt_), sizeof field);
  return true;
}

namespace {

// The message count the base header claims, or -1 when it cannot be read.
std::int64_t ReadClaimedCount(BaseReader& base, const BaseFormat& format) {
  ByteFile* header = base.File(BaseFileKind::Header, format.headerExtension);
  if (header == nullptr) return -1;
  unsigned char field[4];
  if (ReadBytesAt(*header, format.countAt, field, sizeof field) != sizeof field) return -1;
  return LoadU32(field);
}

// The claimed count, guarded by the number of whole records an index of that size holds.
std::int64_t GuardedCount(std::int64_t claimed, std::int64_t indexSize, const BaseFormat& format) {
  const std::int64_t records = std::max<std::int64_t>(indexSize, 0) / static_cast<std::int64_t>(format.recordSize);
  return std::min<std::int64_t>({claimed, records, std::numeric_limits<std::int32_t>::max()});
}

}  // namespace

std::int32_t CountMessages(BaseReader& base, const BaseFormat& format) {
  // The count needs only the index's size, so the index is not opened for it: a listing
  // of every area then costs one open of each header.
  const std::int64_t claimed = ReadClaimedCount(base, format);
  if (claimed < 0) return -1;
  return static_cast<std::int32_t>(GuardedCount(claimed, FileSizeOf(base.Path() + format.indexExtension), format));
}

std::int64_t MessageOffset(BaseReader& base, std::int32_t article, const BaseFormat& format) {
  const std::int64_t claimed = ReadClaimedCount(base, format);
  if (claimed < 0) return -1;
  ByteFile* index = base.File(BaseFileKind::Index, format.indexExtension);
  const std::int64_t count = GuardedCount(claimed, index == nullptr ? 0 : ByteFileSize(*index), format);
  if (article < FirstArticleNo || article > count || index == nullptr) return -1;
  const std::uint64_t at =
      static_cast<std::uint64_t>(format.recordSize) * static_cast<std::uint64_t>(article - FirstArticleNo);
  unsigned char field[4];
  if (!base.ReadIndexField(*index, at + format.offsetAt, field)) return -1;
  return LoadU32(field);
}

std::size_t ReadAhead(ByteFile& file, std::uint64_t offset, std::vector<unsigned char>& buffer) {
  if (buffer.size() < ReadAheadSize) buffer.resize(ReadAheadSize);
  return ReadBytesAt(file, offset, buffer.data(), ReadAheadSize);
}

std::size_t ReadOn(ByteFile& file, std::uint64_t offset, std::vector<unsigned char>& buffer,
                   std::size_t have, std::uint64_t length) {
  if (length <= have) return static_cast<std::size_t>(length);
  // A short rest is read as asked, the read stopping at the end of the file; only a long one
  // is first cut to what the file holds, so that a damaged length allocates no more.
  std::uint64_t want = length;
  if (length - have > ReadOnUncheckedSize) {
    const std::int64_t size = ByteFileSize(file);
    const std::uint64_t available =
        size > 0 && static_cast<std::uint64_t>(size) > offset ? static_cast<std::uint64_t>(size) - offset : 0;
    want = std::min(length, available);
  }
  if (want <= have) return static_cast<std::size_t>(want);
  try {
    buffer.resize(static_cast<std::size_t>(want));
  } catch (const std::bad_alloc&) {
    return have;  // no room for the rest: what was read already is what there is
  }
  return have + ReadBytesAt(file, offset + have, buffer.data() + have, static_cast<std::size_t>(want - have));
}

}  // namespace drav

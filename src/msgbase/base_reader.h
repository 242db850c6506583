// The open files of one message base for the length of one job (a command), closed when the
// reader goes; and the count, index look-up and record reads both base formats share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/files.h"
#include "msgbase/msg_dir_listing.h"
#include "msgbase/netmail_owner.h"

namespace drav {

// Article numbers are positions in a base's index, the first being 1.
inline constexpr std::int32_t FirstArticleNo = 1;

// How a reader reads its files: each read as asked, or, for a job that walks many messages,
// in blocks that grow as the reads go on (ReadInBlocks), which then also see each file as it
// was when the job first read it.
enum class ReadMode { AsAsked, InBlocks };

enum class BaseFileKind { Header, Index, Text };  // .jhr or .sqd; .jdx or .sqi; .jdt

// The files of the base at a path (without extension), each opened when first needed. A
// reader lives for one job, so that the next job sees what a tosser changed meanwhile.
class BaseReader {
 public:
  BaseReader(std::string path, ReadMode mode);
  BaseReader(const BaseReader&) = delete;
  BaseReader& operator=(const BaseReader&) = delete;

  const std::string& Path() const { return path_; }
  // The file of that kind, opened now when it is not open yet; null when there is no path
  // or the file cannot be opened (a later call tries again).
  ByteFile* File(BaseFileKind kind, const char* extension);
  // The 32-bit field at offset of the open index file, out of the index bytes read ahead
  // IndexReadAheadSize at a time: a walk over a range of articles reads the index in blocks.
  bool ReadIndexField(ByteFile& index, std::uint64_t offset, unsigned char (&field)[4]);
  // Buffers that the reads of one message after another reuse.
  std::vector<unsigned char>& RecordBuffer() { return record_; }
  std::vector<unsigned char>& TextBuffer() { return text_; }
  // For a directory of stored messages (the path names it): its listing, made at the first
  // need and kept for the job, so that one command sees one state of the directory.
  const MsgDirListing& Listing() {
    if (!listing_.made) listing_ = ListMsgDir(path_);
    return listing_;
  }
  // Keeps the reader to one user's netmail: the article look-ups give no other message.
  void KeepToMailOf(MailOwner owner) { owner_ = std::move(owner); }
  // The user whose netmail alone the reader gives; null when it gives every message.
  const MailOwner* Owner() const { return owner_ ? &*owner_ : nullptr; }

 private:
  std::string path_;
  ReadMode mode_;
  std::array<ByteFile, 3> files_;  // by BaseFileKind
  std::vector<unsigned char> indexBlock_;  // index bytes read ahead, from indexBlockAt_ on
  std::uint64_t indexBlockAt_ = 0;
  std::vector<unsigned char> record_;
  std::vector<unsigned char> text_;
  MsgDirListing listing_;
  std::optional<MailOwner> owner_;
};

inline constexpr std::size_t IndexReadAheadSize = 4096;

// What the count and the index look-up need to know of a base format.
struct BaseFormat {
  const char* headerExtension;  // the file whose header holds the message count
  std::size_t countAt;          // offset of the 32-bit count in that file
  const char* indexExtension;
  std::size_t recordSize;       // size of one index record
  std::size_t offsetAt;         // offset of the 32-bit message offset in a record
};

// The message count of the base: the header's count, or the number of index records when
// that is smaller (a header damaged by its writer; a missing index holds none); -1 when the
// header cannot be read. Article numbers then run from FirstArticleNo to the count.
std::int32_t CountMessages(BaseReader& base, const BaseFormat& format);
// The message offset in the index record of article, after the count check; -1 when there
// is no such message.
std::int64_t MessageOffset(BaseReader& base, std::int32_t article, const BaseFormat& format);

// Reads a record of the file at offset into buffer (reused from call to call): first up to
// ReadAheadSize bytes, which hold the fixed headers and, as a rule, what follows them.
inline constexpr std::size_t ReadAheadSize = 1024;
std::size_t ReadAhead(ByteFile& file, std::uint64_t offset, std::vector<unsigned char>& buffer);
// Makes buffer hold `length` bytes from offset, cut to what the file holds, reading only
// what lies past the `have` bytes already there; gives the number of bytes held (only the
// `have` bytes when no memory can be had for the rest). A rest longer than
// ReadOnUncheckedSize is first cut to the file's size, so a damaged length allocates no more.
inline constexpr std::uint64_t ReadOnUncheckedSize = 1 << 20;
std::size_t ReadOn(ByteFile& file, std::uint64_t offset, std::vector<unsigned char>& buffer,
                   std::size_t have, std::uint64_t length);

}  // namespace drav

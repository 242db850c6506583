// Record layouts of the Squish and JAM base files (offsets and sizes of the fields the
// readers use) and the little-endian field readers over a byte buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bases/AreaList.h"
#include "server/NNServ.h"
#include "util/FileOp32.h"

namespace drav {

inline std::uint16_t LoadU16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t LoadU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Squish: the base header at the start of the .sqd file.
inline constexpr std::size_t SquishBaseSize = 256;
inline constexpr std::size_t SquishNumMsgAt = 4;
// Squish: one .sqi record per message.
inline constexpr std::size_t SquishIndexSize = 12;
inline constexpr std::size_t SquishIndexOfsAt = 0;
// Squish: the frame header, followed by the message header (XMSG).
inline constexpr std::size_t SquishFrameSize = 28;
inline constexpr std::size_t SquishMsgLengthAt = 16;
inline constexpr std::size_t SquishClenAt = 20;
inline constexpr std::size_t SquishXmsgSize = 238;
inline constexpr std::size_t XmsgFromAt = 4;
inline constexpr std::size_t XmsgToAt = 40;
inline constexpr std::size_t XmsgSubjAt = 76;
inline constexpr std::size_t XmsgNameSize = 36;
inline constexpr std::size_t XmsgSubjSize = 72;
inline constexpr std::size_t XmsgDateAt = 164;
inline constexpr std::size_t XmsgTimeAt = 166;

// JAM: the base header at the start of the .jhr file.
inline constexpr std::size_t JamBaseSize = 1024;
inline constexpr std::size_t JamActiveMsgsAt = 12;
// JAM: one .jdx record per message number.
inline constexpr std::size_t JamIndexSize = 8;
inline constexpr std::size_t JamIndexHdrOffsetAt = 4;
inline constexpr std::uint32_t JamNoHeader = 0xFFFFFFFFu;
// JAM: the fixed message header (its size is JamHeaderSize in server/NNServ.h).
inline constexpr std::size_t JamSubfieldLenAt = 8;
inline constexpr std::size_t JamReplyToAt = 24;
inline constexpr std::size_t JamDateWrittenAt = 36;
inline constexpr std::size_t JamTxtOffsetAt = 60;
inline constexpr std::size_t JamTxtLenAt = 64;
// JAM: a subfield is LoID, HiID, DatLen and the data.
inline constexpr std::size_t JamSubfieldHeadSize = 8;

// The base path of the area with that tag: the slot's selected base when the tag (in upper
// case) is its group, else the area list's path; empty when there is none.
std::string BasePathForTag(const NNServ& slot, const std::string& tag);

// The open file of that kind of the base at path, among the slot's open base files; it is
// opened now when it is not open yet, and the files of another base are closed first.
// Null when the file cannot be opened.
ByteFile* OpenBaseFile(NNServ& slot, const std::string& path, BaseFileKind kind, const char* extension);
// Closes the slot's open base files; the end of every command calls it.
void CloseBaseFiles(NNServ& slot);

// What the count and the index look-up need to know of a base format.
struct BaseFormat {
  const char* headerExtension;  // the file whose header holds the message count
  std::size_t countAt;          // offset of the 32-bit count in that file
  const char* indexExtension;
  std::size_t recordSize;       // size of one index record
  std::size_t offsetAt;         // offset of the 32-bit message offset in a record
};
inline constexpr BaseFormat SquishFormat{".sqd", SquishNumMsgAt, ".sqi", SquishIndexSize, SquishIndexOfsAt};
inline constexpr BaseFormat JamFormat{".jhr", JamActiveMsgsAt, ".jdx", JamIndexSize, JamIndexHdrOffsetAt};

// The message count of the area with that tag: the header's count, or the number of index
// records when that is smaller (a header damaged by its writer; a missing index holds none);
// -1 when there is no such area or its header cannot be read. Sets FirstNo to 1 otherwise.
std::int32_t BaseMsgCount(NNServ& slot, const std::string& tag, const BaseFormat& format);
// The same for the base at path, and for entry index of the area list met in a walk (the tag
// as copied from that entry; the slot's selected group still reads its own base).
std::int32_t BaseMsgCountAt(NNServ& slot, const std::string& path, const BaseFormat& format);
std::int32_t BaseMsgCountOfArea(NNServ& slot, AreaWalk& walk, std::size_t index, const std::string& tag,
                                const BaseFormat& format);
// The message offset in index record article - 1 of the slot's selected base, after the
// count check; -1 when there is no such message. The index is read IndexReadAheadSize
// bytes at a time, kept with the slot's open base files.
inline constexpr std::size_t IndexReadAheadSize = 4096;
std::int64_t BaseMessageOffset(NNServ& slot, std::int32_t article, const BaseFormat& format);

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

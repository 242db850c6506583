// Record layouts of the Squish and JAM base files (offsets and sizes of the fields the
// readers use) and the little-endian field readers over a byte buffer.
#pragma once

#include <cstddef>
#include <cstdint>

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
// JAM: the fixed message header.
inline constexpr std::size_t JamHeaderSize = 76;
inline constexpr std::size_t JamSubfieldLenAt = 8;
inline constexpr std::size_t JamReplyToAt = 24;
inline constexpr std::size_t JamDateWrittenAt = 36;
inline constexpr std::size_t JamTxtOffsetAt = 60;
inline constexpr std::size_t JamTxtLenAt = 64;
// JAM: a subfield is LoID, HiID, DatLen and the data.
inline constexpr std::size_t JamSubfieldHeadSize = 8;

}  // namespace drav

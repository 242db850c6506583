// Squish base reader: message counts from the .sqd base header, frame offsets from the .sqi
// index, and message headers and texts from the .sqd frames; plus the helpers both readers share.
#include "bases/Squish.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "bases/AreaList.h"
#include "bases/BaseRecords.h"
#include "bases/CodePage.h"
#include "bases/MessageText.h"
#include "fido/DateTime.h"
#include "util/FileOp32.h"
#include "util/Tools32.h"

namespace drav {

std::string BasePathForTag(const NNServ& slot, const std::string& tag) {
  const std::string upper = UpperAscii(tag);
  return upper == slot.Group ? slot.BasePath : FindAreaPath(upper);
}

ByteFile* OpenBaseFile(NNServ& slot, const std::string& path, BaseFileKind kind, const char* extension) {
  BaseFiles& base = slot.OpenBase;
  if (base.Path != path) {
    CloseBaseFiles(slot);
    base.Path = path;
  }
  ByteFile& file = base.Files[static_cast<std::size_t>(kind)];
  if (!IsByteFileOpen(file)) {
    if (!OpenByteFile(file, path + extension, ShareReadOnly)) return nullptr;
    // A command the dispatcher runs (the slot is busy meanwhile) may walk many messages of
    // the base: few large reads instead of many small ones, for as long as it holds the file.
    if (slot.Busy) ReadInBlocks(file);
  }
  return &file;
}

void CloseBaseFiles(NNServ& slot) {
  for (ByteFile& file : slot.OpenBase.Files) CloseByteFile(file);
  slot.OpenBase.Path.clear();
  slot.OpenBase.IndexBlock.clear();
}

namespace {

// The message count the base header at path claims, or -1 when it cannot be read.
std::int64_t ReadClaimedCount(NNServ& slot, const std::string& path, const BaseFormat& format) {
  ByteFile* header = OpenBaseFile(slot, path, BaseFileKind::Header, format.headerExtension);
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

// The count of the base at path, and its index file (null when it cannot be opened).
std::int64_t ReadBaseCount(NNServ& slot, const std::string& path, const BaseFormat& format, ByteFile*& index) {
  index = nullptr;
  const std::int64_t claimed = ReadClaimedCount(slot, path, format);
  if (claimed < 0) return -1;
  index = OpenBaseFile(slot, path, BaseFileKind::Index, format.indexExtension);
  return GuardedCount(claimed, index == nullptr ? 0 : ByteFileSize(*index), format);
}

// The 32-bit field at offset of the slot's open index file, out of the index bytes read
// ahead: a walk over a range of articles reads the index in blocks, not record by record.
bool ReadIndexField(NNServ& slot, ByteFile& index, std::uint64_t offset, unsigned char (&field)[4]) {
  BaseFiles& base = slot.OpenBase;
  std::vector<unsigned char>& block = base.IndexBlock;
  if (offset < base.IndexBlockAt || offset - base.IndexBlockAt + sizeof field > block.size()) {
    block.resize(IndexReadAheadSize);
    block.resize(ReadBytesAt(index, offset, block.data(), block.size()));
    base.IndexBlockAt = offset;
    if (block.size() < sizeof field) return false;
  }
  std::memcpy(field, block.data() + (offset - base.IndexBlockAt), sizeof field);
  return true;
}

}  // namespace

std::int32_t BaseMsgCount(NNServ& slot, const std::string& tag, const BaseFormat& format) {
  return BaseMsgCountAt(slot, BasePathForTag(slot, tag), format);
}

std::int32_t BaseMsgCountOfArea(NNServ& slot, AreaWalk& walk, std::size_t index, const std::string& tag,
                                const BaseFormat& format) {
  const std::string path = UpperAscii(tag) == slot.Group ? slot.BasePath : WalkAreaPath(walk, index, tag);
  return BaseMsgCountAt(slot, path, format);
}

std::int32_t BaseMsgCountAt(NNServ& slot, const std::string& path, const BaseFormat& format) {
  if (path.empty()) return -1;
  // The count needs only the index's size, so the index is not opened for it: a listing
  // of every area then costs one open of each header.
  const std::int64_t claimed = ReadClaimedCount(slot, path, format);
  if (claimed < 0) return -1;
  slot.FirstNo = 1;
  return static_cast<std::int32_t>(GuardedCount(claimed, FileSizeOf(path + format.indexExtension), format));
}

std::int64_t BaseMessageOffset(NNServ& slot, std::int32_t article, const BaseFormat& format) {
  if (slot.BasePath.empty()) return -1;
  ByteFile* index = nullptr;
  const std::int64_t count = ReadBaseCount(slot, slot.BasePath, format, index);
  if (count < 0) return -1;
  slot.FirstNo = 1;
  if (article < 1 || article > count || index == nullptr) return -1;
  const std::uint64_t at = static_cast<std::uint64_t>(format.recordSize) * static_cast<std::uint64_t>(article - 1);
  unsigned char field[4];
  if (!ReadIndexField(slot, *index, at + format.offsetAt, field)) return -1;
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

namespace {

// A name or subject field of the message header: up to its first NUL, or the whole field.
std::string_view FixedText(const unsigned char* field, std::size_t size) {
  const auto* end = std::find(field, field + size, 0);
  return std::string_view(reinterpret_cast<const char*>(field), static_cast<std::size_t>(end - field));
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// The date and time fields of a DOS date stamp. Fields out of range are clamped into it
// (month and day 0 to 1, month above 12 to 12, a day past the month's end to its last day,
// hour to 23, minute to 59, seconds 60 and 62 to 59), so every stamp gives a real date.
DateTimeParts DosDateParts(std::uint16_t date, std::uint16_t time) {
  DateTimeParts parts;
  parts.Year = 1980 + (date >> 9);
  parts.Month = std::clamp((date >> 5) & 0x0F, 1, 12);
  parts.Day = std::clamp(date & 0x1F, 1, DaysInMonth(parts.Year, parts.Month));
  parts.Hour = std::min(time >> 11, 23);
  parts.Minute = std::min((time >> 5) & 0x3F, 59);
  parts.Second = std::min(2 * (time & 0x1F), 59);
  return parts;
}

// MsgFromAddr and MsgId from the MSGID kludge of the control information, which ends at
// its first NUL byte.
void TakeMsgIdKludge(NNServ& slot, const unsigned char* control, std::size_t length) {
  slot.MsgFromAddr.clear();
  slot.MsgId.clear();
  const std::string_view info(reinterpret_cast<const char*>(control),
                              static_cast<std::size_t>(std::find(control, control + length, 0) - control));
  static constexpr std::string_view kludge = "\x01MSGID:";
  const std::size_t at = info.find(kludge);
  if (at == std::string_view::npos) return;
  const std::size_t start = at + kludge.size() + 1;
  if (start >= info.size()) return;
  const std::string_view rest = info.substr(start);
  slot.MsgFromAddr = std::string(rest.substr(0, rest.find(' ')));
  slot.MsgId = std::string(rest.substr(0, rest.find('\x01')));
}

// The fixed headers of a frame, and where its control information and text lie in the
// buffer (each cut to what the file holds).
struct SquishFrame {
  std::size_t controlLength = 0;
  std::size_t textLength = 0;
};

// Reads the frame at offset into buffer: its headers and control information, and with
// withText its text as well. False when the fixed headers are not all in the file.
bool ReadFrame(ByteFile& file, std::int64_t offset, bool withText,
               std::vector<unsigned char>& buffer, SquishFrame& frame) {
  const std::uint64_t at = static_cast<std::uint64_t>(offset);
  constexpr std::size_t headers = SquishFrameSize + SquishXmsgSize;
  const std::size_t have = ReadAhead(file, at, buffer);
  if (have < headers) return false;
  const std::uint64_t msgLength = LoadU32(buffer.data() + SquishMsgLengthAt);
  const std::uint64_t clen = LoadU32(buffer.data() + SquishClenAt);
  const std::uint64_t textLength = msgLength >= SquishXmsgSize + clen ? msgLength - SquishXmsgSize - clen : 0;
  const std::uint64_t wanted = headers + clen + (withText ? textLength : 0);
  const std::size_t held = ReadOn(file, at, buffer, have, wanted);
  if (held < headers) return false;
  frame.controlLength = static_cast<std::size_t>(std::min<std::uint64_t>(clen, held - headers));
  frame.textLength = withText ? held - headers - frame.controlLength : 0;
  return true;
}

// The message fields from the headers and control information of a frame in buffer.
void TakeHeaderFields(NNServ& slot, const std::vector<unsigned char>& buffer, const SquishFrame& frame) {
  const unsigned char* xmsg = buffer.data() + SquishFrameSize;
  ReadingConversionInto(slot.MsgFrom, FixedText(xmsg + XmsgFromAt, XmsgNameSize));
  ReadingConversionInto(slot.MsgTo, FixedText(xmsg + XmsgToAt, XmsgNameSize));
  ReadingConversionInto(slot.MsgSubject, FixedText(xmsg + XmsgSubjAt, XmsgSubjSize));
  TakeMsgIdKludge(slot, xmsg + SquishXmsgSize, frame.controlLength);
  slot.MsgToAddr.clear();
  slot.MsgRfcReplyTo.clear();
  slot.MsgReplyAddr.clear();
  slot.MsgDate = Rfc822Date(EncodeDateTime(DosDateParts(LoadU16(xmsg + XmsgDateAt), LoadU16(xmsg + XmsgTimeAt))));
}

// Drops the lines after the last origin line (the SEEN-BY and PATH lines of echomail).
void DropLinesAfterOrigin(LineList& text) {
  for (std::size_t n = text.size(); n > 0; --n) {
    if (text[n - 1].find(" * Origin:") != std::string::npos) {
      text.resize(n);
      return;
    }
  }
}

std::vector<unsigned char>& FrameBuffer() {
  thread_local std::vector<unsigned char> buffer;
  return buffer;
}

void ReadSquish(NNServ& slot, std::int64_t frameOffset, bool withText) {
  if (frameOffset < 0) return;
  ByteFile* file = OpenBaseFile(slot, slot.BasePath, BaseFileKind::Header, SquishFormat.headerExtension);
  if (file == nullptr) return;
  std::vector<unsigned char>& buffer = FrameBuffer();
  SquishFrame frame;
  if (!ReadFrame(*file, frameOffset, withText, buffer, frame)) return;
  TakeHeaderFields(slot, buffer, frame);
  if (!withText) return;
  const auto* text = reinterpret_cast<const char*>(buffer.data() + SquishFrameSize + SquishXmsgSize + frame.controlLength);
  MessageTextToLines(slot, text, frame.textLength);
  DropLinesAfterOrigin(slot.Text);
}

}  // namespace

std::int32_t SquishMsgCount(NNServ& slot, const std::string& tag) { return BaseMsgCount(slot, tag, SquishFormat); }

std::int32_t SquishAreaCount(NNServ& slot, AreaWalk& walk, std::size_t index, const std::string& tag) {
  return BaseMsgCountOfArea(slot, walk, index, tag, SquishFormat);
}

std::int64_t SquishFrameOffset(NNServ& slot, std::int32_t article) {
  return BaseMessageOffset(slot, article, SquishFormat);
}

void ReadSquishHeader(NNServ& slot, std::int64_t frameOffset) { ReadSquish(slot, frameOffset, false); }

void ReadSquishMessage(NNServ& slot, std::int64_t frameOffset) { ReadSquish(slot, frameOffset, true); }

}  // namespace drav

// Squish base reader: message counts from the .sqd base header, frame offsets from the .sqi
// index, and stored messages from the .sqd frames.
#include "msgbase/squish_reader.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "msgbase/base_records.h"
#include "msgbase/message_text.h"
#include "ftn/ftn_address.h"
#include "core/date_time.h"
#include "core/digest.h"
#include "core/files.h"

namespace drav {

namespace {

constexpr BaseFormat SquishFormat{".sqd", SquishNumMsgAt, ".sqi", SquishIndexSize, SquishIndexOfsAt};
// The same index read for the UMSGID field of its records.
constexpr BaseFormat SquishUmsgIdFormat{".sqd", SquishNumMsgAt, ".sqi", SquishIndexSize, SquishIndexUmsgIdAt};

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

// FromAddr and MsgId from the MSGID kludge of the control information.
void TakeMsgIdKludge(StoredMessage& message, const unsigned char* control, std::size_t length) {
  const std::string_view rest = SquishKludgeRest(control, length, "\x01MSGID:");
  if (rest.empty()) return;
  message.FromAddr = std::string(rest.substr(0, rest.find(' ')));
  message.MsgId = std::string(rest.substr(0, rest.find('\x01')));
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

// The text of the address at that place of an XMSG; empty for one without a zone or a net.
std::string XmsgAddress(const unsigned char* field) {
  const FtnAddress address{LoadU16(field), LoadU16(field + 2), LoadU16(field + 4), LoadU16(field + 6)};
  return address.Zone == 0 || address.Net == 0 ? std::string() : FtnAddressText(address);
}

// The message fields from the headers and control information of a frame in buffer: the
// receiver's address that of the XMSG; the sender's that of the MSGID, except for netmail
// (a message with INTL, FMPT or TOPT kludges), whose ends are the XMSG's addresses with the
// kludges applied.
void TakeHeaderFields(const std::vector<unsigned char>& buffer, const SquishFrame& frame, StoredMessage& message) {
  const unsigned char* xmsg = buffer.data() + SquishFrameSize;
  ClearHeaderFields(message);
  message.From = FixedText(xmsg + XmsgFromAt, XmsgNameSize);
  message.To = FixedText(xmsg + XmsgToAt, XmsgNameSize);
  message.Subject = FixedText(xmsg + XmsgSubjAt, XmsgSubjSize);
  TakeMsgIdKludge(message, xmsg + SquishXmsgSize, frame.controlLength);
  message.ToAddr = XmsgAddress(xmsg + XmsgDestAt);
  const unsigned char* control = xmsg + SquishXmsgSize;
  const RoutingKludges routing{SquishKludgeValue(control, frame.controlLength, "INTL "),
                               SquishKludgeValue(control, frame.controlLength, "FMPT "),
                               SquishKludgeValue(control, frame.controlLength, "TOPT ")};
  if (routing.Any()) {
    FtnAddress from = ParseFtnAddress(XmsgAddress(xmsg + XmsgOrigAt));
    FtnAddress to = ParseFtnAddress(message.ToAddr);
    ApplyRoutingKludges(routing, from, to);
    message.FromAddr = FtnAddressText(from);
    message.ToAddr = FtnAddressText(to);
  }
  message.Chrs = SquishChrs(xmsg + SquishXmsgSize, frame.controlLength);
  message.TzUtc = SquishKludgeValue(xmsg + SquishXmsgSize, frame.controlLength, "TZUTC:");
  message.RfcMessageId = SquishKludgeValue(xmsg + SquishXmsgSize, frame.controlLength, RfcMessageIdKludge);
  message.Written = EncodeDateTime(DosDateParts(LoadU16(xmsg + XmsgDateAt), LoadU16(xmsg + XmsgTimeAt)));
}

bool ReadSquish(BaseReader& base, std::int64_t frameOffset, bool withText, StoredMessage& message) {
  ByteFile* file = frameOffset < 0 ? nullptr : base.File(BaseFileKind::Header, SquishFormat.headerExtension);
  std::vector<unsigned char>& buffer = base.RecordBuffer();
  SquishFrame frame;
  if (file == nullptr || !ReadFrame(*file, frameOffset, withText, buffer, frame)) {
    message = StoredMessage();
    return false;
  }
  TakeHeaderFields(buffer, frame, message);
  if (!withText) {
    message.Text.clear();
    return true;
  }
  const auto* text = reinterpret_cast<const char*>(buffer.data() + SquishFrameSize + SquishXmsgSize + frame.controlLength);
  MessageTextToLines(text, frame.textLength, message.Text);
  DropLinesAfterOrigin(message.Text);
  message.TextChrs = TextChrsOf(message.Text);
  return true;
}

}  // namespace

std::int32_t SquishMsgCount(BaseReader& base) { return CountMessages(base, SquishFormat); }

std::int64_t SquishFrameOffset(BaseReader& base, std::int32_t article) {
  return MessageOffset(base, article, SquishFormat);
}

std::int64_t SquishUmsgId(BaseReader& base, std::int32_t article) {
  return MessageOffset(base, article, SquishUmsgIdFormat);
}

bool ReadSquishLinks(BaseReader& base, std::int64_t frameOffset, StoredLinks& links) {
  links.MsgId.clear();
  links.Reply.clear();
  links.ReplyLink = 0;
  ByteFile* file = frameOffset < 0 ? nullptr : base.File(BaseFileKind::Header, SquishFormat.headerExtension);
  std::vector<unsigned char>& buffer = base.RecordBuffer();
  SquishFrame frame;
  if (file == nullptr || !ReadFrame(*file, frameOffset, false, buffer, frame)) return false;
  const unsigned char* xmsg = buffer.data() + SquishFrameSize;
  links.ReplyLink = LoadU32(xmsg + XmsgReplyToAt);
  const unsigned char* control = xmsg + SquishXmsgSize;
  for (auto [kludge, value] : {std::pair{"\x01MSGID:", &links.MsgId}, std::pair{"\x01REPLY:", &links.Reply}}) {
    const std::string_view rest = SquishKludgeRest(control, frame.controlLength, kludge);
    value->assign(rest.substr(0, rest.find('\x01')));
  }
  links.RfcMessageId = SquishKludgeValue(control, frame.controlLength, RfcMessageIdKludge);
  return true;
}

bool ReadSquishText(BaseReader& base, std::int64_t frameOffset, std::string_view& text) {
  text = {};
  ByteFile* file = frameOffset < 0 ? nullptr : base.File(BaseFileKind::Header, SquishFormat.headerExtension);
  std::vector<unsigned char>& buffer = base.RecordBuffer();
  SquishFrame frame;
  if (file == nullptr || !ReadFrame(*file, frameOffset, true, buffer, frame)) return false;
  text = std::string_view(
      reinterpret_cast<const char*>(buffer.data() + SquishFrameSize + SquishXmsgSize + frame.controlLength),
      frame.textLength);
  return true;
}

std::optional<std::uint64_t> SquishMessageDigest(BaseReader& base, std::int64_t frameOffset) {
  ByteFile* file = frameOffset < 0 ? nullptr : base.File(BaseFileKind::Header, SquishFormat.headerExtension);
  std::vector<unsigned char>& buffer = base.RecordBuffer();
  SquishFrame frame;
  if (file == nullptr || !ReadFrame(*file, frameOffset, true, buffer, frame)) return std::nullopt;
  // The frame header holds only the links to the frames around it and the frame's lengths:
  // the message begins with the XMSG header, and where its text begins is in the digest.
  const std::size_t from = SquishFrameSize;
  const std::size_t held = SquishXmsgSize + frame.controlLength + frame.textLength;
  return DigestOf(buffer.data() + from, held, frame.controlLength);
}

std::optional<std::uint64_t> SquishMessageShape(BaseReader& base, std::int64_t frameOffset) {
  ByteFile* file = frameOffset < 0 ? nullptr : base.File(BaseFileKind::Header, SquishFormat.headerExtension);
  std::vector<unsigned char>& buffer = base.RecordBuffer();
  SquishFrame frame;
  if (file == nullptr || !ReadFrame(*file, frameOffset, false, buffer, frame)) return std::nullopt;
  std::uint64_t digest = DigestOf(&frameOffset, sizeof frameOffset, frame.controlLength);
  digest = DigestOf(buffer.data() + SquishMsgLengthAt, 4, digest);
  return DigestOf(buffer.data() + SquishFrameSize, SquishXmsgSize + frame.controlLength, digest);
}

std::optional<std::uint64_t> SquishContentDigest(BaseReader& base, std::int64_t frameOffset) {
  ByteFile* file = frameOffset < 0 ? nullptr : base.File(BaseFileKind::Header, SquishFormat.headerExtension);
  std::vector<unsigned char>& buffer = base.RecordBuffer();
  SquishFrame frame;
  if (file == nullptr || !ReadFrame(*file, frameOffset, true, buffer, frame)) return std::nullopt;
  // From the sender's name to the time of writing: the fields between are the writer's.
  const unsigned char* xmsg = buffer.data() + SquishFrameSize;
  const std::uint64_t header = DigestOf(xmsg + XmsgFromAt, XmsgTimeAt + 2 - XmsgFromAt);
  const std::uint64_t control = DigestOf(xmsg + SquishXmsgSize, frame.controlLength, header);
  const std::string_view text(reinterpret_cast<const char*>(xmsg + SquishXmsgSize + frame.controlLength),
                              frame.textLength);
  return DigestOf(WrittenPartOf(text), control);
}

bool ReadSquishHeader(BaseReader& base, std::int64_t frameOffset, StoredMessage& message) {
  return ReadSquish(base, frameOffset, false, message);
}

bool ReadSquishMessage(BaseReader& base, std::int64_t frameOffset, StoredMessage& message) {
  return ReadSquish(base, frameOffset, true, message);
}

}  // namespace drav

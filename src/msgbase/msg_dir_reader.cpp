// Stored message directory reader: article numbers from the directory's listing, and the
// header fields, kludges and text of each N.msg file.
#include "msgbase/msg_dir_reader.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/digest.h"
#include "core/text_fields.h"
#include "ftn/ftn_address.h"
#include "msgbase/base_records.h"
#include "msgbase/message_text.h"

namespace drav {

namespace {

// Reads the file of the article into the base's record buffer, at most MsgFileReadLimit
// bytes; the bytes held, or 0 when there is no such file or it is shorter than the header.
std::size_t ReadMsgFile(BaseReader& base, std::int64_t article) {
  if (article < FirstArticleNo || article > HighestMsgFileNumber) return 0;
  const MsgFileEntry* entry = FindMsgFile(base.Listing(), static_cast<std::int32_t>(article));
  ByteFile file;
  if (entry == nullptr || !OpenSharedRead(file, MsgFilePath(base.Path(), *entry))) return 0;
  const std::int64_t size = ByteFileSize(file);
  if (size < static_cast<std::int64_t>(MsgHeaderSize)) return 0;
  std::vector<unsigned char>& buffer = base.RecordBuffer();
  buffer.resize(std::min<std::size_t>(static_cast<std::uint64_t>(size), MsgFileReadLimit));
  const std::size_t held = ReadBytesAt(file, 0, buffer.data(), buffer.size());
  return held < MsgHeaderSize ? 0 : held;
}

// The text of a file read: after the header, up to its NUL or the end of what was read.
std::string_view TextOf(const std::vector<unsigned char>& buffer, std::size_t held) {
  const auto* start = buffer.data() + MsgHeaderSize;
  const auto* end = std::find(start, buffer.data() + held, 0);
  return std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start));
}

// What the kludge lines of a text give beyond the fields of a stored message.
struct MsgKludges {
  std::string reply;
  RoutingKludges routing;
  bool hasOrigin = false;
};

// Walks the text's lines (each ended by CR; a last one without CR counts too): the kludge
// lines (0x01 first, after any LF bytes) set the fields of message and kludges, an AREA line
// that opens the text (echomail as a packet carries it) is left out, and the others are
// appended to kept, each ended by CR, when kept is given.
void ScanText(std::string_view text, StoredMessage& message, MsgKludges& kludges, std::vector<unsigned char>* kept) {
  if (kept != nullptr) kept->clear();
  for (bool opening = true; !text.empty(); opening = false) {
    const std::size_t cr = text.find('\r');
    const std::string_view line = text.substr(0, cr);
    text.remove_prefix(cr == std::string_view::npos ? text.size() : cr + 1);
    const std::size_t first = line.find_first_not_of('\n');
    if (first == std::string_view::npos && cr == std::string_view::npos) break;
    if (first != std::string_view::npos && line[first] == '\x01') {
      const std::string_view kludge = line.substr(first + 1);
      if (!TakeKludge(kludge, "MSGID:", message.MsgId) && !TakeKludge(kludge, "REPLY:", kludges.reply) &&
          !TakeRoutingKludge(kludge, kludges.routing))
        TakeReplyOrCharsetKludge(kludge, message);
      continue;
    }
    if (opening && line.starts_with("AREA:")) continue;
    kludges.hasOrigin = kludges.hasOrigin || line.find(" * Origin:") != std::string_view::npos;
    if (kept != nullptr) {
      kept->insert(kept->end(), line.begin(), line.end());
      kept->push_back('\r');
    }
  }
}

// The sender's and receiver's addresses of the header, with the kludges' zones and points.
void TakeAddresses(const unsigned char* header, const MsgKludges& kludges, StoredMessage& message) {
  FtnAddress from{LoadU16(header + MsgOrigZoneAt), LoadU16(header + MsgOrigNetAt), LoadU16(header + MsgOrigNodeAt),
                  LoadU16(header + MsgOrigPointAt)};
  FtnAddress to{LoadU16(header + MsgDestZoneAt), LoadU16(header + MsgDestNetAt), LoadU16(header + MsgDestNodeAt),
                LoadU16(header + MsgDestPointAt)};
  ApplyRoutingKludges(kludges.routing, from, to);
  message.FromAddr = FtnAddressText(from);
  message.ToAddr = FtnAddressText(to);
}

// The date of the header's dateTime field, "01 Jan 86  02:34:56" or "Mon  1 Jan 86 02:34"
// (two-digit years from 1980 to 2079); false when it is neither or names no real moment.
bool ParseMsgDate(std::string_view field, DateTimeParts& parts) {
  const CharSet blanks(" ");
  int at = 1;
  const std::string first = ExtractField(1, field, blanks);
  if (!first.empty() && ((first[0] | 0x20) >= 'a' && (first[0] | 0x20) <= 'z')) at = 2;  // a weekday
  const std::string day = ExtractField(at, field, blanks), month = ExtractField(at + 1, field, blanks);
  const std::string year = ExtractField(at + 2, field, blanks), time = ExtractField(at + 3, field, blanks);
  const auto number = [](const std::string& text, std::size_t most, int& value) {
    if (text.empty() || text.size() > most || !std::all_of(text.begin(), text.end(), [](char c) {
          return c >= '0' && c <= '9';
        }))
      return false;
    value = std::stoi(text);
    return true;
  };
  int hour = 0, minute = 0, second = 0;
  const CharSet colon(":");
  const int timeFields = FieldCount(time, colon);
  if (!number(day, 2, parts.Day) || !number(year, 4, parts.Year) || timeFields < 2 || timeFields > 3 ||
      !number(ExtractField(1, time, colon), 2, hour) || !number(ExtractField(2, time, colon), 2, minute) ||
      (timeFields == 3 && !number(ExtractField(3, time, colon), 2, second)))
    return false;
  parts.Month = 0;
  for (int m = 1; m <= 12; ++m) {
    if (SameIgnoringCase(month, MonthNames[m])) parts.Month = m;
  }
  if (year.size() <= 2) parts.Year += parts.Year < 80 ? 2000 : 1900;
  parts.Hour = hour;
  parts.Minute = minute;
  parts.Second = second;
  if (parts.Month == 0 || parts.Day < 1 || parts.Year < 1900 || hour > 23 || minute > 59 || second > 59) return false;
  const DateTimeParts back = DecodeDateTime(EncodeDateTime(parts));
  return back.Day == parts.Day && back.Month == parts.Month;
}

// The local date of a file's modification time, for a header whose date cannot be read.
DateTimeParts ModifiedParts(const FileStamp& stamp) {
  const std::time_t when = static_cast<std::time_t>(stamp.modifiedNs / 1'000'000'000);
  std::tm placed{};
  DateTimeParts parts;
  if (localtime_r(&when, &placed) == nullptr) return parts;
  return DateTimeParts{placed.tm_year + 1900, placed.tm_mon + 1, placed.tm_mday,
                       placed.tm_hour, placed.tm_min, std::min(placed.tm_sec, 59)};
}

// The fields of the header and the kludges of a file read into the record buffer; with
// kept, the text without its kludge lines into it as well.
void TakeFields(BaseReader& base, std::int64_t article, std::size_t held, StoredMessage& message, MsgKludges& kludges,
                std::vector<unsigned char>* kept) {
  const std::vector<unsigned char>& buffer = base.RecordBuffer();
  const unsigned char* header = buffer.data();
  ClearHeaderFields(message);
  message.From = FixedText(header + MsgFromAt, MsgNameSize);
  message.To = FixedText(header + MsgToAt, MsgNameSize);
  message.Subject = FixedText(header + MsgSubjAt, MsgSubjSize);
  message.ReplyTo = LoadU16(header + MsgReplyToAt);
  ScanText(TextOf(buffer, held), message, kludges, kept);
  // Echomail's header names the node that passed it on; netmail's, its sender and receiver.
  const bool netmail = !kludges.hasOrigin || kludges.routing.Any();
  if (netmail) TakeAddresses(header, kludges, message);
  DateTimeParts parts;
  if (!ParseMsgDate(FixedText(header + MsgDateAt, MsgDateSize), parts)) {
    const MsgFileEntry* entry = FindMsgFile(base.Listing(), static_cast<std::int32_t>(article));
    parts = entry == nullptr ? DateTimeParts{} : ModifiedParts(entry->stamp);
  }
  message.Written = EncodeDateTime(parts);
}

bool ReadMsgDir(BaseReader& base, std::int64_t article, bool withText, StoredMessage& message) {
  const std::size_t held = ReadMsgFile(base, article);
  if (held == 0) {
    message = StoredMessage();
    return false;
  }
  MsgKludges kludges;
  std::vector<unsigned char>& kept = base.TextBuffer();
  TakeFields(base, article, held, message, kludges, withText ? &kept : nullptr);
  if (!withText) {
    message.Text.clear();
    return true;
  }
  MessageTextToLines(reinterpret_cast<const char*>(kept.data()), kept.size(), message.Text);
  DropLinesAfterOrigin(message.Text);
  return true;
}

}  // namespace

MsgDirSpan MsgDirArticleSpan(BaseReader& base) {
  const MsgDirListing& listing = base.Listing();
  if (!listing.readable) return MsgDirSpan{-1, 0, 0};
  if (listing.files.empty()) return MsgDirSpan{};
  return MsgDirSpan{static_cast<std::int32_t>(listing.files.size()), listing.files.front().number,
                    listing.files.back().number};
}

std::int32_t MsgDirLastNumber(BaseReader& base) {
  const MsgDirSpan span = MsgDirArticleSpan(base);
  return span.count < 0 ? -1 : span.last;
}

std::int64_t MsgDirFileOffset(BaseReader& base, std::int32_t article) {
  return FindMsgFile(base.Listing(), article) == nullptr ? -1 : article;
}

bool ReadMsgDirHeader(BaseReader& base, std::int64_t article, StoredMessage& message) {
  return ReadMsgDir(base, article, false, message);
}

bool ReadMsgDirMessage(BaseReader& base, std::int64_t article, StoredMessage& message) {
  return ReadMsgDir(base, article, true, message);
}

bool ReadMsgDirText(BaseReader& base, std::int64_t article, std::string_view& text) {
  text = {};
  const std::size_t held = ReadMsgFile(base, article);
  if (held == 0) return false;
  StoredMessage message;
  MsgKludges kludges;
  std::vector<unsigned char>& kept = base.TextBuffer();
  ScanText(TextOf(base.RecordBuffer(), held), message, kludges, &kept);
  text = std::string_view(reinterpret_cast<const char*>(kept.data()), kept.size());
  return true;
}

std::optional<std::uint64_t> MsgDirMessageDigest(BaseReader& base, std::int64_t article) {
  const std::size_t held = ReadMsgFile(base, article);
  if (held == 0) return std::nullopt;
  return DigestOf(base.RecordBuffer().data(), held);
}

std::optional<std::uint64_t> MsgDirContentDigest(BaseReader& base, std::int64_t article) {
  const std::size_t held = ReadMsgFile(base, article);
  if (held == 0) return std::nullopt;
  const std::uint64_t header = DigestOf(base.RecordBuffer().data() + MsgFromAt, MsgDateAt + MsgDateSize - MsgFromAt);
  return DigestOf(WrittenPartOf(TextOf(base.RecordBuffer(), held)), header);
}

bool ReadMsgDirLinks(BaseReader& base, std::int64_t article, StoredLinks& links) {
  links = StoredLinks();
  const std::size_t held = ReadMsgFile(base, article);
  if (held == 0) return false;
  StoredMessage message;
  MsgKludges kludges;
  ScanText(TextOf(base.RecordBuffer(), held), message, kludges, nullptr);
  links.MsgId = std::move(message.MsgId);
  links.RfcMessageId = std::move(message.RfcMessageId);
  links.Reply = std::move(kludges.reply);
  links.ReplyLink = LoadU16(base.RecordBuffer().data() + MsgReplyToAt);
  return true;
}

}  // namespace drav

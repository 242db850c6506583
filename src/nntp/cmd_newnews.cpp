// NEWNEWS: the Message-IDs of the articles, in the groups a wildmat picks, written at or
// after a date and time given in local time or in GMT.
#include <cstdint>

#include "core/date_time.h"
#include "core/newsgroup_wildmat.h"
#include "core/text_fields.h"
#include "core/unix_time.h"
#include "core/utc_time.h"
#include "msgbase/area_list.h"
#include "msgbase/message_id_index.h"
#include "nntp/article_head.h"
#include "nntp/commands.h"
#include "nntp/dispatch.h"
#include "nntp/group_base.h"
#include "nntp/group_rights.h"
#include "nntp/session.h"

namespace drav {

namespace {

// The number the digits of text give; false when text is not all digits or is empty.
bool ReadDigits(std::string_view text, int& value) {
  if (text.empty()) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Reads "yymmdd" or "yyyymmdd" and "hhmmss" into parts. A two-digit year lies in the
// current century when it is not past the current year, else in the one before.
bool ReadNewsDate(std::string_view date, std::string_view time, int currentYear, DateTimeParts& parts) {
  if ((date.size() != 6 && date.size() != 8) || time.size() != 6) return false;
  const std::size_t yearDigits = date.size() - 4;
  if (!ReadDigits(date.substr(0, yearDigits), parts.Year) || !ReadDigits(date.substr(yearDigits, 2), parts.Month) ||
      !ReadDigits(date.substr(yearDigits + 2, 2), parts.Day) || !ReadDigits(time.substr(0, 2), parts.Hour) ||
      !ReadDigits(time.substr(2, 2), parts.Minute) || !ReadDigits(time.substr(4, 2), parts.Second)) {
    return false;
  }
  if (yearDigits == 2) {
    parts.Year += currentYear / 100 * 100;
    if (parts.Year > currentYear) parts.Year -= 100;
  }
  if (parts.Month < 1 || parts.Month > 12 || parts.Day < 1 || parts.Hour > 23 || parts.Minute > 59 ||
      parts.Second > 59) {
    return false;
  }
  // A day past the end of its month comes back as a day of the next one.
  return DecodeDateTime(EncodeDateTime(parts)).Day == parts.Day;
}

}  // namespace

ReplyStream CmdNewnews(Session& slot, ServiceState& state, std::string line) {
  const AreaListSnapshot areas = state.areas;
  const std::string arguments = ArgumentsAfter(line, 7);
  const CharSet blanks(" \t");
  const int fields = FieldCount(arguments, blanks);
  const std::string wildmat = ExtractField(1, arguments, blanks);
  const bool gmt = fields == 4 && UpperAscii(ExtractField(4, arguments, blanks)) == "GMT";
  DateTimeParts parts;
  if ((fields != 3 && !gmt) || !ReadNewsDate(ExtractField(2, arguments, blanks), ExtractField(3, arguments, blanks),
                                             DecodeDateTime(state.clock()).Year, parts)) {
    co_yield ReplyLine(ReplyCode::SyntaxError, "syntax error");
    co_return;
  }
  // Compared in whole seconds of the local clock, as the bases date their messages.
  const std::int32_t since = DateTimeToUnix(gmt ? LocalOfUtc(parts) : EncodeDateTime(parts));
  co_yield ReplyLine(ReplyCode::NewArticlesFollow, "list of new articles by message-id follows");
  StoredMessage message;
  for (const Area* listed : ListedAreas(slot, *areas)) {
    const Area& area = *listed;
    // A tag listed twice names the first area with it; the wildmat picks served names.
    const std::string name = areas->NameOf(area);
    if (areas->Find(area.tag) != &area || !MatchWildmat(wildmat, name) || !MayReadNamed(slot, *areas, area, name)) {
      co_await Checkpoint{};
      continue;
    }
    BaseReader base(areas->PathOf(area.tag), ReadMode::InBlocks);
    ServeBaseTo(slot, *areas, base);
    const std::int32_t count = MessageCount(slot, base, area.kind);
    for (std::int32_t number = FirstArticleNo; number <= count; ++number) {
      const std::int64_t offset = ArticleOffset(base, area.kind, number);
      if (offset != -1 && ReadArticleHeader(base, area.kind, offset, message) &&
          DateTimeToUnix(message.Written) >= since) {
        std::string id;
        AppendHeaderValue(id, StoredMessageId(base, area.kind, offset, area.tag, message.MsgId, message.RfcMessageId));
        co_yield id;
      } else {
        co_await Checkpoint{};
      }
    }
  }
  co_yield std::string(".");
}

}  // namespace drav

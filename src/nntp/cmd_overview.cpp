// XOVER and XHDR: overview lines and single header values for a range of articles,
// derived from the message bases as ARTICLE derives its head.
#include <algorithm>

#include "core/text_fields.h"
#include "ftn/ftn_address.h"
#include "msgbase/area_list.h"
#include "nntp/article_head.h"
#include "nntp/commands.h"
#include "nntp/dispatch.h"
#include "nntp/group_base.h"
#include "nntp/session.h"

namespace drav {

namespace {

// The first and last number of a range "N" or "N-M"; {0, 0} when the text is neither.
std::pair<std::int32_t, std::int32_t> ParseRange(const std::string& text) {
  const std::string_view range(text);
  std::int32_t first = 0;
  std::int32_t last = 0;
  const std::size_t dash = range.find('-');
  const bool read = dash == std::string_view::npos
                        ? ReadInteger(range, first) && ReadInteger(range, last)
                        : ReadInteger(range.substr(0, dash), first) &&
                              ReadInteger(range.substr(dash + 1), last);
  if (!read) return {0, 0};
  return {first, last};
}

// The header names XHDR serves.
enum class HeaderField { None, From, Subject, Newsgroups, Date, Lines, MessageId };

HeaderField HeaderNamed(const std::string& name) {
  if (name == "FROM") return HeaderField::From;
  if (name == "SUBJECT") return HeaderField::Subject;
  if (name == "NEWSGROUPS") return HeaderField::Newsgroups;
  if (name == "DATE") return HeaderField::Date;
  if (name == "LINES") return HeaderField::Lines;
  if (name == "MESSAGE-ID") return HeaderField::MessageId;
  return HeaderField::None;
}

// The article numbers of a range "N" or "N-M" that lie inside a group of count articles.
std::pair<std::int64_t, std::int64_t> NumbersInGroup(const std::string& range, std::int32_t count) {
  const auto [first, last] = ParseRange(range);
  return {std::max<std::int64_t>(first, FirstArticleNo), std::min<std::int64_t>(last, count)};
}

void AppendTab(std::string& line) { line.push_back('\t'); }

// The overview line of article i; empty when the base holds no message for it.
std::string XoverLine(BaseReader& base, ArticleSource& source, std::int32_t i) {
  source.offset = ArticleOffset(base, source.kind, i);
  // The whole message is read, so that the line count is this article's own.
  if (source.offset == -1 || !ReadArticleMessage(base, source.kind, source.offset, source.encoding, source.message)) {
    return std::string();
  }
  source.textLoaded = true;
  const ArticleHead head =
      DeriveArticleHead(base, source, source.kind == 'J' ? SenderAddress::FtnWordElseOrigin : SenderAddress::AsRead);
  const StoredMessage& message = source.message;
  std::string line = std::to_string(i);
  AppendTab(line);
  AppendOverviewField(line, message.Subject);
  AppendTab(line);
  AppendOverviewField(line, head.From);
  AppendTab(line);
  AppendOverviewField(line, head.Date);
  AppendTab(line);
  AppendOverviewField(line, head.MessageId);
  AppendTab(line);
  line += std::to_string(message.ReplyTo);
  AppendTab(line);
  line += std::to_string(message.Text.size());
  AppendTab(line);
  return line;
}

// The value of one header of article i; empty when the base holds no message for it.
std::string XhdrValue(Session& slot, BaseReader& base, ArticleSource& source, std::int32_t i, HeaderField field) {
  source.offset = ArticleOffset(base, source.kind, i);
  if (source.offset == -1) return std::string();
  if (field == HeaderField::Newsgroups) return slot.Group;
  // Only the line count needs the text.
  source.textLoaded = field == HeaderField::Lines;
  const bool read = source.textLoaded ? ReadArticleMessage(base, source.kind, source.offset, source.encoding, source.message)
                                      : ReadArticleHeader(base, source.kind, source.offset, source.encoding, source.message);
  if (!read) return std::string();
  const StoredMessage& message = source.message;
  switch (field) {
    case HeaderField::From:
      return DeriveArticleHead(base, source,
                               source.kind == 'J' ? SenderAddress::FtnWordElseOrigin : SenderAddress::MsgIdWord)
          .From;
    case HeaderField::Subject: return message.Subject;
    case HeaderField::Date: return ArticleDate(message);
    case HeaderField::Lines: return std::to_string(message.Text.size());
    case HeaderField::MessageId: return MessageIdOf(message.MsgId);
    case HeaderField::Newsgroups:
    case HeaderField::None: break;
  }
  return std::string();
}

// The line of article i for one header; empty when the value is empty or the base holds no
// message for it.
std::string XhdrLine(Session& slot, BaseReader& base, ArticleSource& source, std::int32_t i, HeaderField field) {
  const std::string value = XhdrValue(slot, base, source, i, field);
  if (value.empty()) return value;
  std::string line = std::to_string(i);
  line.push_back(' ');
  AppendHeaderValue(line, value);
  return line;
}

}  // namespace

ReplyStream CmdXover(Session& slot, ServiceState& state, std::string line) {
  const std::string range = ArgumentsAfter(line, 6);
  if (slot.Group.empty()) {
    co_yield ReplyLine(ReplyCode::NoGroupSelected, "no newsgroup has been selected");
    co_return;
  }
  const char kind = state.areas->KindOf(slot.Group);
  BaseReader base(slot.BasePath, ReadMode::InBlocks);
  ArticleSource source{kind, state.settings.Encoding, -1, {}, false};  // one for the whole range, its storage reused article after article
  co_yield ReplyLine(ReplyCode::OverviewFollows, "data follows");
  const auto [first, last] = NumbersInGroup(range, MessageCount(slot, base, kind));
  for (std::int64_t i = first; i <= last; ++i) {
    const std::string overview = XoverLine(base, source, static_cast<std::int32_t>(i));
    if (overview.empty()) {
      co_await Checkpoint{};
    } else {
      co_yield overview;
    }
  }
  co_yield std::string(".");
}

ReplyStream CmdXhdr(Session& slot, ServiceState& state, std::string line) {
  const std::string argument = ArgumentsAfter(line, 4);
  if (slot.Group.empty()) {
    co_yield ReplyLine(ReplyCode::NoGroupSelected, "no newsgroup has been selected");
    co_return;
  }
  const CharSet blank(" ");
  const HeaderField field = HeaderNamed(UpperAscii(ExtractField(1, argument, blank)));
  const std::string range = ExtractField(2, argument, blank);
  const char kind = state.areas->KindOf(slot.Group);
  ArticleSource source{kind, state.settings.Encoding, -1, {}, false};  // one for the whole range, its storage reused article after article
  co_yield ReplyLine(ReplyCode::HeadersFollow, "header follows");
  if (field != HeaderField::None) {
    BaseReader base(slot.BasePath, ReadMode::InBlocks);
    const auto [first, last] = NumbersInGroup(range, MessageCount(slot, base, kind));
    for (std::int64_t i = first; i <= last; ++i) {
      const std::string header = XhdrLine(slot, base, source, static_cast<std::int32_t>(i), field);
      if (header.empty()) {
        co_await Checkpoint{};
      } else {
        co_yield header;
      }
    }
  }
  co_yield std::string(".");
}

}  // namespace drav

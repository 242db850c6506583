// XOVER and OVER, XHDR and HDR: overview lines and single header values for a range of
// articles or the current one, the values those of the article as ARTICLE sends it.
#include <algorithm>

#include "core/text_fields.h"
#include "ftn/ftn_address.h"
#include "msgbase/area_list.h"
#include "nntp/article_head.h"
#include "nntp/article_lookup.h"
#include "nntp/article_range.h"
#include "nntp/article_text.h"
#include "nntp/commands.h"
#include "nntp/dispatch.h"
#include "nntp/group_base.h"
#include "nntp/session.h"

namespace drav {

namespace {

// The values overview and the header commands take from an article beyond its head lines.
constexpr std::string_view BytesField = ":BYTES";
constexpr std::string_view LinesField = ":LINES";

// What one article of the range gives: its head values and, when asked for, its size.
struct RangeArticle {
  bool found = false;
  ArticleHead head;
  ArticleSize size;
};

// What a range command reads its articles with, for the length of the command: the base
// the articles lie in, and its Message-ID index and kept text sizes.
struct RangeReading {
  RangeReading(ServiceState& state, const ArticlePlace& place)
      : context(ArticleContextFor(state.settings, place.group)),
        indexKept(IndexOfPlace(state, place)),
        sizesKept(SizesOfPlace(state, place)),
        source{place.kind, context.encoding, -1, {}, false, &fromValues},
        base(place.basePath, ReadMode::InBlocks),
        index(*indexKept),
        sizes(*sizesKept) {}

  const ArticleContext context;
  const std::shared_ptr<const MessageIdIndex> indexKept;
  const std::shared_ptr<TextSizes> sizesKept;
  FromValues fromValues;
  ArticleSource source;  // its storage reused article after article
  BaseReader base;
  const MessageIdIndex& index;
  TextSizes& sizes;
};

// What a range command needs of each article beyond its stored header fields.
enum class Needs { Fields, Head, HeadAndSize };

// Reads the article's header, and its text only when its size is asked for and not known
// yet (or the sender address needs the origin line); the head values only when needed.
RangeArticle ReadRangeArticle(RangeReading& reading, std::int32_t number, Needs needs) {
  const bool withSize = needs == Needs::HeadAndSize;
  RangeArticle article;
  ArticleSource& source = reading.source;
  source.offset = ArticleOffset(reading.base, source.kind, number);
  if (source.offset == -1) return article;
  const std::optional<TextSize> known = withSize ? reading.sizes.Of(number) : std::nullopt;
  // A header-only read leaves the text lines of an earlier article; nothing here reads them.
  const bool measure = withSize && !known;
  const bool read = measure ? ReadArticleMessage(reading.base, source.kind, source.offset, source.message)
                            : ReadArticleHeader(reading.base, source.kind, source.offset, source.message);
  source.textLoaded = measure;
  if (!read) return article;
  article.found = true;
  if (needs == Needs::Fields) return article;
  article.head = DeriveArticleHead(reading.base, source);
  article.head.References = reading.index.ParentMessageId(number);
  if (withSize) {
    const TextSize text = known ? *known : SizeOfText(source.message, reading.context);
    if (!known) reading.sizes.Note(number, text);
    article.size = SizeOf(source.message, article.head, reading.context, text);
  }
  return article;
}

void AppendField(std::string& line, std::string_view value) {
  line.push_back('\t');
  AppendOverviewField(line, value);
}

// The overview line: number, Subject, From, Date, Message-ID, References, bytes and lines.
std::string OverviewLine(std::int32_t number, const RangeArticle& article) {
  std::string line = std::to_string(number);
  AppendField(line, article.head.Subject);
  AppendField(line, article.head.From);
  AppendField(line, article.head.Date);
  AppendField(line, article.head.MessageId);
  AppendField(line, article.head.References);
  AppendField(line, std::to_string(article.size.bytes));
  AppendField(line, std::to_string(article.size.lines));
  return line;
}

// The headers whose values come from the stored fields alone, without the head derivation.
bool FromStoredFields(const std::string& field) {
  return field == "SUBJECT" || field == "DATE" || field == "MESSAGE-ID" || field == "REFERENCES" ||
         field == "NEWSGROUPS" || field == "PATH";
}

Needs NeedsOf(const std::string& field) {
  if (field == BytesField || field == LinesField || field == "LINES") return Needs::HeadAndSize;
  return FromStoredFields(field) ? Needs::Fields : Needs::Head;
}

// The value of one header (or of :bytes and :lines) of an article, as ARTICLE writes it.
std::string FieldValue(const RangeReading& reading, const RangeArticle& article, const std::string& field,
                       std::int32_t number) {
  const StoredMessage& message = reading.source.message;
  if (field == BytesField) return std::to_string(article.size.bytes);
  if (field == LinesField || field == "LINES") return std::to_string(article.size.lines);
  if (field == "SUBJECT") return SubjectValue(message, reading.context.encoding);
  if (field == "DATE") return ArticleDate(message);
  if (field == "MESSAGE-ID") return MessageIdOf(message.MsgId);
  if (field == "REFERENCES") return std::string(reading.index.ParentMessageId(number));
  if (field == "NEWSGROUPS") return reading.context.group;
  if (field == "PATH") return reading.context.path;
  if (field == "FROM") return article.head.From;
  return HeadValue(ComposeHead(message, article.head, reading.context), field);
}

// The articles a command names: a range of the selected group (the current article when
// no text is given), or the one article of a Message-ID, shown with the number 0.
struct ArticleChoice {
  std::string refusal;  // the reply when the command cannot go on
  ArticlePlace place;   // the group read, and for a Message-ID its article
  ArticleRange range;
  bool byMessageId = false;
};

ArticleChoice ChooseArticles(const Session& slot, ServiceState& state, const AreaList& areas, const std::string& text) {
  ArticleChoice choice;
  if (IsMessageIdArgument(text)) {
    const std::optional<ArticlePlace> found = FindArticleById(slot, state, areas, text);
    if (!found) return {ReplyLine(ReplyCode::NoSuchArticle, "no such article found"), {}, {}, true};
    choice.place = *found;
    choice.range = {found->number, found->number};
    choice.byMessageId = true;
    return choice;
  }
  if (slot.Group.empty()) return {ReplyLine(ReplyCode::NoGroupSelected, "no newsgroup has been selected"), {}, {}};
  choice.place = SelectedGroupArticle(slot, areas, 0);
  if (!text.empty()) {
    choice.range = ParseArticleRange(text);
  } else if (slot.ArticleNo == 0) {
    choice.refusal = ReplyLine(ReplyCode::NoCurrentArticle, "no current article has been selected");
  } else {
    choice.range = {slot.ArticleNo, slot.ArticleNo};
  }
  return choice;
}

ReplyStream SendOverview(Session& slot, ServiceState& state, std::string argument, std::string_view text) {
  const AreaListSnapshot areas = state.areas;
  const ArticleChoice choice = ChooseArticles(slot, state, *areas, argument);
  if (!choice.refusal.empty()) {
    co_yield choice.refusal;
    co_return;
  }
  RangeReading reading(state, choice.place);
  co_yield ReplyLine(ReplyCode::OverviewFollows, text);
  const ArticleRange inside = InsideGroup(choice.range, MessageCount(slot, reading.base, reading.source.kind));
  for (std::int64_t i = inside.first; i <= inside.last; ++i) {
    const auto number = static_cast<std::int32_t>(i);
    const RangeArticle article = ReadRangeArticle(reading, number, Needs::HeadAndSize);
    if (article.found) {
      co_yield OverviewLine(choice.byMessageId ? 0 : number, article);
    } else {
      co_await Checkpoint{};
    }
  }
  co_yield std::string(".");
}

// XHDR leaves out the articles without a value; HDR gives them with an empty one. Without a
// header name there is nothing to give.
ReplyStream SendHeaders(Session& slot, ServiceState& state, std::string arguments, ReplyCode code,
                        std::string_view text, bool keepEmpty) {
  const CharSet blank(" ");
  const std::string field = UpperAscii(ExtractField(1, arguments, blank));
  if (field.empty()) {
    co_yield ReplyLine(code, text);
    co_yield std::string(".");
    co_return;
  }
  const AreaListSnapshot areas = state.areas;
  const ArticleChoice choice = ChooseArticles(slot, state, *areas, ExtractField(2, arguments, blank));
  if (!choice.refusal.empty()) {
    co_yield choice.refusal;
    co_return;
  }
  RangeReading reading(state, choice.place);
  co_yield ReplyLine(code, text);
  const Needs needs = NeedsOf(field);
  const ArticleRange inside = InsideGroup(choice.range, MessageCount(slot, reading.base, reading.source.kind));
  for (std::int64_t i = inside.first; i <= inside.last; ++i) {
    const auto number = static_cast<std::int32_t>(i);
    const RangeArticle article = ReadRangeArticle(reading, number, needs);
    const std::string value = article.found ? FieldValue(reading, article, field, number) : std::string();
    if (article.found && (keepEmpty || !value.empty())) {
      std::string line = std::to_string(choice.byMessageId ? 0 : number) + ' ';
      AppendHeaderValue(line, value);
      co_yield line;
    } else {
      co_await Checkpoint{};
    }
  }
  co_yield std::string(".");
}

}  // namespace

ReplyStream CmdXover(Session& slot, ServiceState& state, std::string line) {
  return SendOverview(slot, state, ArgumentsAfter(line, 5), "data follows");
}

ReplyStream CmdOver(Session& slot, ServiceState& state, std::string line) {
  return SendOverview(slot, state, ArgumentsAfter(line, 4), "overview information follows");
}

ReplyStream CmdXhdr(Session& slot, ServiceState& state, std::string line) {
  return SendHeaders(slot, state, ArgumentsAfter(line, 4), ReplyCode::HeadersFollow, "header follows", false);
}

ReplyStream CmdHdr(Session& slot, ServiceState& state, std::string line) {
  return SendHeaders(slot, state, ArgumentsAfter(line, 3), ReplyCode::HdrFollows, "headers follow", true);
}

}  // namespace drav

// XOVER and OVER, XHDR and HDR: overview lines and single header values for a range of
// articles or the current one, the values those of the article as ARTICLE sends it.
#include <algorithm>
#include <optional>

#include "core/digest.h"
#include "core/text_fields.h"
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

// What one article of the range gives: its head values and, when asked for, its body and
// its size.
struct RangeArticle {
  bool found = false;
  ArticleHead head;
  BodySize body;
  ArticleSize size;
};

// What a range command reads its articles with, for the length of the command: the base
// the articles lie in, its kept overview lines, and its Message-ID index, had only when a
// line is to be checked or made (trusted lines need none).
struct RangeReading {
  RangeReading(ServiceState& state, const ArticlePlace& place)
      : state(state),
        place(place),
        context(ArticleContextFor(state.settings, place.name)),
        indexed{state, this->place, std::nullopt, nullptr},
        lines(OverviewLinesOfPlace(indexed)),
        source{place.kind, context.form, -1, {}, false, &fromValues, place.group},
        base(place.basePath, ReadMode::InBlocks) {}

  const MessageIdIndex& Index() { return *indexed.Index(); }

  ServiceState& state;
  const ArticlePlace place;
  const ArticleContext context;
  PlaceReading indexed;
  const std::shared_ptr<OverviewLines> lines;  // null when none can be kept
  FromValues fromValues;
  ArticleSource source;  // its storage reused article after article
  BaseReader base;
  OverviewEntry overview;  // the last article's overview fields, their storage reused
};

// The base's article count, for which its kept lines make room.
std::int32_t CountArticles(Session& slot, RangeReading& reading) {
  const std::int32_t count = MessageCount(slot, reading.base, reading.source.kind);
  if (reading.lines) reading.lines->MakeRoomFor(count);
  return count;
}

// What a range command needs of each article beyond its stored header fields.
enum class Needs { Fields, Head, HeadAndSize };

// Reads the article's header, and its text only when the sender address needs the origin
// line; the head values only when needed (with the References given), and the size told
// from the text as stored.
RangeArticle ReadRangeArticle(RangeReading& reading, std::int32_t number, Needs needs, std::string references) {
  RangeArticle article;
  ArticleSource& source = reading.source;
  source.offset = ArticleOffset(reading.base, source.kind, number);
  if (source.offset == -1) return article;
  // A header-only read leaves the text lines of an earlier article; nothing here reads them.
  source.textLoaded = false;
  if (!ReadArticleHeader(reading.base, source.kind, source.offset, source.message)) return article;
  article.found = true;
  if (needs == Needs::Fields) return article;
  article.head = DeriveArticleHead(reading.base, source);
  article.head.References = std::move(references);
  if (needs == Needs::HeadAndSize) {
    if (source.textLoaded) {
      article.body = MeasureBody(source.message, reading.context);
    } else {
      // A text that cannot be read counts as none.
      std::string_view stored;
      if (!ReadArticleText(reading.base, source.kind, source.offset, stored)) stored = {};
      article.body = MeasureStoredBody(stored, KeepsToLastOrigin(source.kind), source.message, reading.context);
    }
    article.size = SizeOf(article.head, reading.context, article.body);
  }
  return article;
}

void AppendField(OverviewEntry& overview, std::string_view value) {
  overview.fields.push_back('\t');
  overview.tabsBlanked = overview.tabsBlanked || value.find('\t') != std::string_view::npos;
  AppendOverviewField(overview.fields, value);
}

// The overview fields after the number: Subject, From, Date, Message-ID, References, bytes
// and lines.
void MakeOverview(const RangeArticle& article, OverviewEntry& overview) {
  overview.fields.clear();
  overview.tabsBlanked = false;
  AppendField(overview, article.head.Subject);
  AppendField(overview, article.head.From);
  AppendField(overview, article.head.Date);
  AppendField(overview, article.head.MessageId);
  AppendField(overview, article.head.References);
  AppendField(overview, std::to_string(article.size.bytes));
  AppendField(overview, std::to_string(article.size.lines));
}

// Makes reading.overview the article's overview fields: the kept ones while the base's
// files are as they were when they were checked, or when the message (its header, and its
// text's place and length; failing that, all of it) and the ones it answers are still what
// they were made from; else made anew from the message, and kept. False when the base holds
// no readable article of that number. A reader kept to one user's netmail trusts no kept line
// unread: the lines are made for every user of the base.
bool OverviewOf(RangeReading& reading, std::int32_t number) {
  OverviewLines* const lines = reading.lines.get();
  const bool trusting = reading.base.Owner() == nullptr;
  if (lines != nullptr && trusting && lines->TrustedLine(number, reading.overview)) return true;
  LineKey key = 0;
  LineKey shape = 0;
  std::string references = reading.Index().References(number);
  if (lines != nullptr) {
    const std::int64_t offset = ArticleOffset(reading.base, reading.source.kind, number);
    if (offset == -1) return false;
    // The header alone answers for a message that a change left where it was.
    const std::optional<std::uint64_t> stored = ArticleShape(reading.base, reading.source.kind, offset);
    if (stored) {
      shape = DigestOf(references, *stored);
      if (lines->LineWithShape(number, shape, reading.overview)) return true;
    }
    const std::optional<std::uint64_t> digest = ArticleDigest(reading.base, reading.source.kind, offset);
    if (!digest) return false;
    key = DigestOf(references, *digest);
    if (lines->LineWithKey(number, key, shape, reading.overview)) return true;
  }
  const RangeArticle article = ReadRangeArticle(reading, number, Needs::HeadAndSize, std::move(references));
  if (!article.found) return false;
  MakeOverview(article, reading.overview);
  if (lines != nullptr) lines->Keep(number, key, shape, reading.overview);
  return true;
}

// Where the header's value stands among the overview fields (0 for Subject); -1 for a
// header they do not hold.
int OverviewFieldOf(const std::string& field) {
  static const char* const fields[] = {"SUBJECT", "FROM", "DATE", "MESSAGE-ID", "REFERENCES", ":BYTES", ":LINES"};
  if (field == "BYTES") return 5;
  if (field == "LINES") return 6;
  for (int n = 0; n < 7; ++n) {
    if (field == fields[n]) return n;
  }
  return -1;
}

// The overview field at that place, of fields that each begin with a TAB.
std::string_view OverviewField(std::string_view fields, int place) {
  std::size_t start = 0;
  for (int n = 0; n <= place && start < fields.size(); ++n) {
    start = fields.find('\t', start);
    if (start == std::string_view::npos) return {};
    ++start;
  }
  const std::size_t end = std::min(fields.find('\t', start), fields.size());
  return fields.substr(start, end - start);
}

// The headers whose values come from the stored fields alone, without the head derivation.
bool FromStoredFields(const std::string& field) {
  return field == "SUBJECT" || field == "DATE" || field == "MESSAGE-ID" || field == "REFERENCES" ||
         field == "NEWSGROUPS" || field == "PATH";
}

// The body decides Content-Type (its charset, flowed or not) as it does the size.
Needs NeedsOf(const std::string& field) {
  if (field == BytesField || field == LinesField || field == "BYTES" || field == "LINES" || field == "CONTENT-TYPE") {
    return Needs::HeadAndSize;
  }
  return FromStoredFields(field) ? Needs::Fields : Needs::Head;
}

// The value of one header (or of :bytes and :lines) of an article, as ARTICLE writes it.
std::string FieldValue(RangeReading& reading, const RangeArticle& article, const std::string& field,
                       std::int32_t number) {
  const StoredMessage& message = reading.source.message;
  if (field == BytesField || field == "BYTES") return std::to_string(article.size.bytes);
  if (field == LinesField || field == "LINES") return std::to_string(article.size.lines);
  if (field == "SUBJECT") return SubjectValue(message, reading.context.form);
  if (field == "DATE") return ArticleDate(message);
  if (field == "MESSAGE-ID") {
    return StoredMessageId(reading.base, reading.source.kind, reading.source.offset, reading.source.areaTag,
                           message.MsgId, message.RfcMessageId);
  }
  if (field == "REFERENCES") return reading.Index().References(number);
  if (field == "NEWSGROUPS") return reading.context.group;
  if (field == "PATH") return reading.context.path;
  if (field == "FROM") return article.head.From;
  return HeadValue(ComposeHead(article.head, reading.context, article.body), field);
}

// Makes value the value of one header of the article for HDR and XHDR, from its overview
// fields when they hold it as ARTICLE writes it; false when the base holds no readable
// article there.
bool HeaderValueOf(RangeReading& reading, const std::string& field, int overviewField, std::int32_t number,
                   std::string& value) {
  if (overviewField >= 0) {
    if (!OverviewOf(reading, number)) return false;
    if (!reading.overview.tabsBlanked) {
      value.assign(OverviewField(reading.overview.fields, overviewField));
      return true;
    }
  }
  const Needs needs = NeedsOf(field);
  const RangeArticle article =
      ReadRangeArticle(reading, number, needs, needs == Needs::Fields ? std::string() : reading.Index().References(number));
  if (!article.found) return false;
  value = FieldValue(reading, article, field, number);
  return true;
}


// The articles a command names: a range of the selected group (the current article when
// no text is given), or the one article of a Message-ID, shown with the number 0.
struct ArticleChoice {
  std::string refusal;  // the reply when the command cannot go on
  ArticlePlace place;   // the group read, and for a Message-ID its article
  ArticleRange range;
  bool byMessageId = false;
  bool current = false;  // the current article, for want of a range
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
    const std::optional<ArticleRange> range = ParseArticleRange(text);
    if (!range) return {ReplyLine(ReplyCode::SyntaxError, "syntax error"), {}, {}};
    choice.range = *range;
  } else if (slot.ArticleNo == 0) {
    choice.refusal = ReplyLine(ReplyCode::NoCurrentArticle, "no current article has been selected");
  } else {
    choice.range = {slot.ArticleNo, slot.ArticleNo};
    choice.current = true;
  }
  return choice;
}

// Which form of the command was sent: XOVER and XHDR of RFC 2980, or OVER and HDR of RFC
// 3977. Over a range without articles the older ones answer their code with no lines, as
// their clients expect, the newer ones that there is no such article; XHDR leaves out the
// articles without a value, HDR gives them with an empty one.
enum class Dialect { Rfc2980, Rfc3977 };

std::string EmptyRangeRefusal(const ArticleChoice& choice) {
  if (choice.current) return ReplyLine(ReplyCode::NoCurrentArticle, "current article number is invalid");
  return ReplyLine(ReplyCode::NoSuchArticleNumber, "no articles in that range");
}

// Begins a reply line with the article's number (0 for an article named by its Message-ID),
// in storage that line after line reuses.
void StartNumberedLine(std::string& line, const ArticleChoice& choice, std::int32_t number) {
  line.assign(std::to_string(choice.byMessageId ? 0 : number));
}

ReplyStream SendOverview(Session& slot, ServiceState& state, std::string argument, std::string_view text,
                         Dialect dialect) {
  const AreaListSnapshot areas = state.areas;
  const ArticleChoice choice = ChooseArticles(slot, state, *areas, argument);
  if (!choice.refusal.empty()) {
    co_yield choice.refusal;
    co_return;
  }
  RangeReading reading(state, choice.place);
  ServeBaseTo(slot, *areas, reading.base);
  const ArticleRange inside = InsideGroup(choice.range, CountArticles(slot, reading));
  // The status line goes out with the first article found, or without one as the command has it.
  bool started = false;
  std::string line;
  for (std::int64_t i = inside.first; i <= inside.last; ++i) {
    const auto number = static_cast<std::int32_t>(i);
    if (OverviewOf(reading, number)) {
      if (!started) co_yield ReplyLine(ReplyCode::OverviewFollows, text);
      started = true;
      StartNumberedLine(line, choice, number);
      line += reading.overview.fields;
      co_yield line;
    } else {
      co_await Checkpoint{};
    }
  }
  if (!started && dialect == Dialect::Rfc3977) {
    co_yield EmptyRangeRefusal(choice);
    co_return;
  }
  if (!started) co_yield ReplyLine(ReplyCode::OverviewFollows, text);
  co_yield std::string(".");
}

// A header name is required.
ReplyStream SendHeaders(Session& slot, ServiceState& state, std::string arguments, ReplyCode code,
                        std::string_view text, Dialect dialect) {
  const bool keepEmpty = dialect == Dialect::Rfc3977;
  const CharSet blank(" ");
  const std::string field = UpperAscii(ExtractField(1, arguments, blank));
  if (field.empty()) {
    co_yield ReplyLine(ReplyCode::SyntaxError, "syntax error");
    co_return;
  }
  const AreaListSnapshot areas = state.areas;
  const ArticleChoice choice = ChooseArticles(slot, state, *areas, ExtractField(2, arguments, blank));
  if (!choice.refusal.empty()) {
    co_yield choice.refusal;
    co_return;
  }
  RangeReading reading(state, choice.place);
  ServeBaseTo(slot, *areas, reading.base);
  const int overviewField = OverviewFieldOf(field);
  const ArticleRange inside = InsideGroup(choice.range, CountArticles(slot, reading));
  bool started = false;
  std::string value;
  std::string line;
  for (std::int64_t i = inside.first; i <= inside.last; ++i) {
    const auto number = static_cast<std::int32_t>(i);
    if (HeaderValueOf(reading, field, overviewField, number, value)) {
      if (!started) co_yield ReplyLine(code, text);
      started = true;
      if (keepEmpty || !value.empty()) {
        StartNumberedLine(line, choice, number);
        line += ' ';
        AppendHeaderValue(line, value);
        co_yield line;
      }
    } else {
      co_await Checkpoint{};
    }
  }
  if (!started && dialect == Dialect::Rfc3977) {
    co_yield EmptyRangeRefusal(choice);
    co_return;
  }
  if (!started) co_yield ReplyLine(code, text);
  co_yield std::string(".");
}

}  // namespace

ReplyStream CmdXover(Session& slot, ServiceState& state, std::string line) {
  return SendOverview(slot, state, ArgumentsAfter(line, 5), "data follows", Dialect::Rfc2980);
}

ReplyStream CmdOver(Session& slot, ServiceState& state, std::string line) {
  return SendOverview(slot, state, ArgumentsAfter(line, 4), "overview information follows", Dialect::Rfc3977);
}

ReplyStream CmdXhdr(Session& slot, ServiceState& state, std::string line) {
  return SendHeaders(slot, state, ArgumentsAfter(line, 4), ReplyCode::HeadersFollow, "header follows",
                     Dialect::Rfc2980);
}

ReplyStream CmdHdr(Session& slot, ServiceState& state, std::string line) {
  return SendHeaders(slot, state, ArgumentsAfter(line, 3), ReplyCode::HdrFollows, "headers follow", Dialect::Rfc3977);
}

}  // namespace drav

// The article of a stored message as ARTICLE, HEAD and BODY send it: its head lines with
// encoded words, its body lines carried into the served charset (or UTF-8) and flowed when
// asked, and the size and line count that overview and HDR give.
#include "nntp/article_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/charsets.h"
#include "core/flowed_text.h"
#include "core/text_fields.h"
#include "ftn/ftn_address.h"
#include "msgbase/message_text.h"

namespace drav {

namespace {

// The body has two lines in front of the text: who wrote to whom, and an empty line.
constexpr std::size_t BodyIntroLines = 2;

// The charsets of a message's article: its header fields' as stored (the header's CHRS),
// and its text's as stored (the header's CHRS, else its own CHRS line).
Charset HeaderCharsetOf(const StoredMessage& message) { return CharsetOfChrs(message.Chrs); }
Charset TextCharsetOf(const StoredMessage& message, std::string_view textChrs) {
  return CharsetOfChrs(message.Chrs.empty() ? textChrs : message.Chrs);
}

std::string HeaderLine(std::string_view name, std::string_view value) {
  std::string line(name);
  line += ": ";
  AppendHeaderValue(line, value);
  return line;
}

// Where the head line of a value breaks when it is folded: before a blank of the value
// wherever the part before it still fits MaxEncodedLine (a word longer than that stays
// whole); the first part keeps the name ("lead" characters with ": ") and at least one word,
// a continuation begins with its blank. Calls cut(position in the value) for each break; none
// for a line short enough, nor for a value without encoded words unless the header is
// References, whose list of Message-IDs may run long.
template <typename Cut>
void ForEachFold(std::string_view name, std::string_view value, Cut&& cut) {
  const std::size_t lead = name.size() + 2;
  if (lead + value.size() <= MaxEncodedLine) return;
  if (name != "References" && value.find("=?") == std::string_view::npos) return;
  std::size_t at = 0;     // where the part of the line being filled begins in the value
  std::size_t used = lead;  // what stands before value[at] on that line
  bool first = true;
  while (used + (value.size() - at) > MaxEncodedLine) {
    const std::size_t earliest = first ? 0 : at + 1;
    std::size_t next = value.rfind(' ', at + MaxEncodedLine - used);
    if (next == std::string_view::npos || next < earliest) next = value.find(' ', earliest);
    if (next == std::string_view::npos) return;
    cut(next);
    at = next;
    used = 0;
    first = false;
  }
}

constexpr const char* WroteTo = " wrote to ";

// Who wrote to whom, the body's first line, in the charset.
std::string BodyIntro(const StoredMessage& message, Charset charset) {
  const Charset stored = HeaderCharsetOf(message);
  std::string intro;
  AppendHeaderValue(intro, Recode(message.From, stored, charset));
  intro += WroteTo;
  AppendHeaderValue(intro, Recode(message.To, stored, charset));
  intro += ':';
  return intro;
}

// The Content-Type value of a body; Windows-1251 keeps the capitals it always had.
std::string ContentTypeOf(const BodySize& body) {
  std::string type = "text/plain; charset=";
  if (body.charset == Charset::Koi8R) {
    type += "koi8-r";
  } else if (body.charset == Charset::Win1251) {
    type += "Windows-1251";
  } else {
    type += "utf-8";
  }
  if (body.flowed) type += "; format=flowed";
  return type;
}

// The body of a text whose lines eachLine(take) hands to take in order, count of them, in
// the charset textCharset: first in the served charset, in UTF-8 instead when the form is
// lossless and the served charset does not hold it whole; then, when the form flows lines
// and a line is long enough, as the flowed lines the text makes, should one of them flow.
// Only the last needs the lines in the body's charset, and makes them.
template <typename EachLine>
BodySize MeasureLines(const EachLine& eachLine, std::size_t count, Charset textCharset, const StoredMessage& message,
                      const ArticleContext& context) {
  const Charset stored = HeaderCharsetOf(message);
  BodySize body{ServedCharsetOf(context.form.encoding), false, 0, count + BodyIntroLines};
  bool mayFlow = false;
  // Whether the charset holds every character is asked only for a lossless form, and only
  // until one is lost: whole is true while it is asked and the charset has held them all.
  bool whole = true;
  const auto measure = [&](std::string_view text, Charset from, Charset to) {
    if (whole) return MeasureRecoded(text, from, to);
    return RecodedMeasure{RecodedSize(text, from, to), false};
  };
  const auto measureIn = [&](Charset charset) {
    whole = context.form.lossless && charset != Charset::Utf8;
    const bool asked = whole;
    const RecodedMeasure from = measure(message.From, stored, charset);
    whole = whole && from.whole;
    const RecodedMeasure to = measure(message.To, stored, charset);
    whole = whole && to.whole;
    const std::size_t intro = from.size + std::strlen(WroteTo) + to.size + 1;
    body.bytes = intro + 2 + 2;  // the intro and the empty line after it
    mayFlow = intro > LongestFixedLine;
    eachLine([&](std::string_view line) {
      const RecodedMeasure text = measure(line, textCharset, charset);
      body.bytes += text.size + 2;
      whole = whole && text.whole;
      mayFlow = mayFlow || text.size > LongestFixedLine;
    });
    return !asked || whole;
  };
  if (!measureIn(body.charset)) {
    body.charset = Charset::Utf8;
    measureIn(body.charset);
  }
  if (!context.form.flowed || !mayFlow) return body;
  BodySize flowed{body.charset, false, 0, 0};
  std::vector<FlowedPiece> pieces;
  const auto measureFlowed = [&](std::string_view line) {
    flowed.flowed = FlowedPieces(line, body.charset, pieces) || flowed.flowed;
    for (const FlowedPiece& piece : pieces) flowed.bytes += piece.length + (piece.stuffed ? 1 : 0) + 2;
    flowed.lines += pieces.size();
  };
  measureFlowed(BodyIntro(message, body.charset));
  measureFlowed(std::string_view());
  std::string served;
  eachLine([&](std::string_view line) {
    served.assign(line);
    RecodeInPlace(served, textCharset, body.charset);
    measureFlowed(served);
  });
  return flowed.flowed ? flowed : body;
}

}  // namespace

std::string PathIdentityOf(const SettingsRecord& settings) {
  return IsFtnAddress(settings.FidoAddress) ? InternetFormOf(settings.FidoAddress) : std::string();
}

ArticleContext ArticleContextFor(const SettingsRecord& settings, const std::string& group) {
  // The gate's domain leads the Path; without an FTN address there is none, and the Path is
  // its tail alone rather than an empty path identity.
  std::string path = "not-for-mail";
  const std::string identity = PathIdentityOf(settings);
  if (!identity.empty()) path = identity + "!" + path;
  return ArticleContext{group, std::move(path), ServedFormOf(settings)};
}

// Visits the head lines in the order ARTICLE sends them: each as its name and its value
// (the value before CR and LF are made blanks; the count of bytes stays).
template <typename Visit>
void ForEachHeadLine(const ArticleHead& head, const ArticleContext& context, const BodySize& body, Visit visit) {
  visit("Path", context.path);
  visit("From", head.From);
  if (!head.CommentTo.empty()) visit("X-Comment-To", head.CommentTo);
  visit("Subject", head.Subject);
  visit("Newsgroups", context.group);
  visit("Message-ID", head.MessageId);
  if (!head.References.empty()) visit("References", head.References);
  visit("Date", head.Date);
  visit("MIME-Version", "1.0");
  visit("Content-Type", ContentTypeOf(body));
  visit("Content-Transfer-Encoding", "8bit");
  visit("Lines", std::to_string(body.lines));
}

LineList ComposeHead(const ArticleHead& head, const ArticleContext& context, const BodySize& body) {
  LineList lines;
  lines.reserve(12);
  ForEachHeadLine(head, context, body,
                  [&](std::string_view name, std::string_view value) { lines.push_back(HeaderLine(name, value)); });
  return lines;
}

LineList ComposeBody(StoredMessage& message, const BodySize& body) {
  const Charset text = TextCharsetOf(message, message.TextChrs);
  LineList lines;
  lines.reserve(message.Text.size() + BodyIntroLines);
  if (!body.flowed) {
    lines.push_back(BodyIntro(message, body.charset));
    lines.emplace_back();
    for (std::string& line : message.Text) {
      RecodeInPlace(line, text, body.charset);
      lines.push_back(std::move(line));
    }
    return lines;
  }
  std::vector<FlowedPiece> pieces;
  const auto flow = [&](const std::string& line) {
    FlowedPieces(line, body.charset, pieces);
    AppendFlowedLines(lines, line, pieces);
  };
  flow(BodyIntro(message, body.charset));
  flow(std::string());
  for (std::string& line : message.Text) {
    RecodeInPlace(line, text, body.charset);
    flow(line);
  }
  return lines;
}

BodySize MeasureBody(const StoredMessage& message, const ArticleContext& context) {
  const auto eachLine = [&message](const auto& take) {
    for (const std::string& line : message.Text) take(line);
  };
  return MeasureLines(eachLine, message.Text.size(), TextCharsetOf(message, message.TextChrs), message, context);
}

BodySize MeasureStoredBody(std::string_view text, bool keepToLastOrigin, const StoredMessage& message,
                           const ArticleContext& context) {
  const StoredTextLines lines = TellStoredTextLines(text.data(), text.size(), keepToLastOrigin);
  std::string scratch;
  const auto eachLine = [&](const auto& take) {
    std::size_t seen = 0;
    ForEachTextLine(text.data(), text.size(), scratch, [&](std::string_view line) {
      if (seen++ < lines.count) take(line);
    });
  };
  return MeasureLines(eachLine, lines.count, TextCharsetOf(message, lines.chrs), message, context);
}

ArticleSize SizeOf(const ArticleHead& head, const ArticleContext& context, const BodySize& body) {
  std::size_t bytes = 2;  // the empty line after the head
  ForEachHeadLine(head, context, body, [&](std::string_view name, std::string_view value) {
    bytes += name.size() + 2 + value.size() + 2;
    ForEachFold(name, value, [&bytes](std::size_t) { bytes += 2; });
  });
  return ArticleSize{bytes + body.bytes, body.lines};
}

LineList FoldedHeadLine(const std::string& line) {
  LineList parts;
  const std::size_t nameSize = std::min(line.find(": "), line.size());
  const std::size_t lead = nameSize + 2;
  std::size_t start = 0;
  const std::string_view name = std::string_view(line).substr(0, nameSize);
  ForEachFold(name, std::string_view(line).substr(std::min(lead, line.size())), [&](std::size_t at) {
    parts.push_back(line.substr(start, lead + at - start));
    start = lead + at;
  });
  parts.push_back(line.substr(start));
  return parts;
}

std::string HeadValue(const LineList& head, std::string_view name) {
  for (const std::string& line : head) {
    if (line.size() > name.size() + 1 && line[name.size()] == ':' &&
        UpperAscii(std::string_view(line).substr(0, name.size())) == UpperAscii(name)) {
      return line.substr(name.size() + 2);
    }
  }
  return std::string();
}

}  // namespace drav

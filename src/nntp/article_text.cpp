// The article of a stored message as ARTICLE, HEAD and BODY send it: its head lines with
// encoded words in the served charset, its body lines carried into that charset, and the
// size and line count that overview and HDR give.
#include "nntp/article_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/charsets.h"
#include "core/text_fields.h"
#include "ftn/ftn_address.h"
#include "msgbase/message_text.h"

namespace drav {

namespace {

// The body has two lines in front of the text: who wrote to whom, and an empty line.
constexpr std::size_t BodyIntroLines = 2;

// The charsets of a message's article: its header fields' as stored (the header's CHRS),
// its text's as stored (the header's CHRS, else its own CHRS line), and the served one.
struct ArticleCharsets {
  Charset stored;
  Charset text;
  Charset served;
};

ArticleCharsets CharsetsOf(const StoredMessage& message, const ArticleContext& context) {
  return ArticleCharsets{CharsetOfChrs(message.Chrs), CharsetOfChrs(message.Chrs.empty() ? message.TextChrs : message.Chrs),
                         ServedCharsetOf(context.encoding)};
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

std::string BodyIntro(const StoredMessage& message, const ArticleCharsets& charsets) {
  std::string intro;
  AppendHeaderValue(intro, Recode(message.From, charsets.stored, charsets.served));
  intro += WroteTo;
  AppendHeaderValue(intro, Recode(message.To, charsets.stored, charsets.served));
  intro += ':';
  return intro;
}

// The Content-Type value of a served charset; Windows-1251 keeps the capitals it always had.
std::string_view ContentTypeOf(Charset served) {
  if (served == Charset::Koi8R) return "text/plain; charset=koi8-r";
  if (served == Charset::Win1251) return "text/plain; charset=Windows-1251";
  return "text/plain; charset=utf-8";
}

}  // namespace

ArticleContext ArticleContextFor(const SettingsRecord& settings, const std::string& group) {
  // The gate's domain leads the Path; without an FTN address there is none, and the Path is
  // its tail alone rather than an empty path identity.
  std::string path = "not-for-mail";
  if (IsFtnAddress(settings.FidoAddress)) path = InternetFormOf(settings.FidoAddress) + "!" + path;
  return ArticleContext{group, std::move(path), settings.Encoding};
}

// Visits the head lines in the order ARTICLE sends them: each as its name and its value
// (the value before CR and LF are made blanks; the count of bytes stays).
template <typename Visit>
void ForEachHeadLine(const ArticleHead& head, const ArticleContext& context, std::size_t textLines, Visit visit) {
  visit("Path", context.path);
  visit("From", head.From);
  if (!head.CommentTo.empty()) visit("X-Comment-To", head.CommentTo);
  visit("Subject", head.Subject);
  visit("Newsgroups", context.group);
  visit("Message-ID", head.MessageId);
  if (!head.References.empty()) visit("References", head.References);
  visit("Date", head.Date);
  visit("MIME-Version", "1.0");
  visit("Content-Type", ContentTypeOf(ServedCharsetOf(context.encoding)));
  visit("Content-Transfer-Encoding", "8bit");
  visit("Lines", std::to_string(textLines + BodyIntroLines));
}

LineList ComposeHead(const StoredMessage& message, const ArticleHead& head, const ArticleContext& context) {
  LineList lines;
  lines.reserve(12);
  ForEachHeadLine(head, context, message.Text.size(),
                  [&](std::string_view name, std::string_view value) { lines.push_back(HeaderLine(name, value)); });
  return lines;
}

LineList ComposeBody(StoredMessage& message, const ArticleContext& context) {
  const ArticleCharsets charsets = CharsetsOf(message, context);
  LineList body;
  body.reserve(message.Text.size() + BodyIntroLines);
  body.push_back(BodyIntro(message, charsets));
  body.emplace_back();
  for (std::string& line : message.Text) {
    RecodeInPlace(line, charsets.text, charsets.served);
    body.push_back(std::move(line));
  }
  return body;
}

TextSize SizeOfText(const StoredMessage& message, const ArticleContext& context) {
  const ArticleCharsets charsets = CharsetsOf(message, context);
  TextSize size{0, message.Text.size()};
  for (const std::string& line : message.Text) size.bytes += RecodedSize(line, charsets.text, charsets.served) + 2;
  return size;
}

TextSize SizeOfStoredText(std::string_view text, bool keepToLastOrigin, const StoredMessage& message,
                          const ArticleContext& context) {
  const StoredTextLines lines = TellStoredTextLines(text.data(), text.size(), keepToLastOrigin);
  const Charset from = CharsetOfChrs(message.Chrs.empty() ? lines.chrs : message.Chrs);
  const Charset served = ServedCharsetOf(context.encoding);
  TextSize size{0, lines.count};
  std::size_t seen = 0;
  std::string scratch;
  ForEachTextLine(text.data(), text.size(), scratch, [&](std::string_view line) {
    if (seen++ < lines.count) size.bytes += RecodedSize(line, from, served) + 2;
  });
  return size;
}

ArticleSize SizeOf(const StoredMessage& message, const ArticleHead& head, const ArticleContext& context,
                   TextSize text) {
  const ArticleCharsets charsets = CharsetsOf(message, context);
  std::size_t bytes = 2;  // the empty line after the head
  ForEachHeadLine(head, context, text.lines, [&](std::string_view name, std::string_view value) {
    bytes += name.size() + 2 + value.size() + 2;
    ForEachFold(name, value, [&bytes](std::size_t) { bytes += 2; });
  });
  // the intro (BodyIntro, whose blanks for line breaks keep its size) and the empty line after it
  bytes += RecodedSize(message.From, charsets.stored, charsets.served) + std::strlen(WroteTo) +
           RecodedSize(message.To, charsets.stored, charsets.served) + 1 + 2 + 2;
  bytes += text.bytes;
  return ArticleSize{bytes, text.lines + BodyIntroLines};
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

// The article of a stored message as ARTICLE, HEAD and BODY send it: its head lines with
// encoded words in the served charset, its body lines carried into that charset, and the
// size and line count that overview and HDR give.
#include "nntp/article_text.h"

#include <cstring>

#include "core/charsets.h"
#include "core/text_fields.h"
#include "ftn/ftn_address.h"

namespace drav {

namespace {

// The body has two lines in front of the text: who wrote to whom, and an empty line.
constexpr std::size_t BodyIntroLines = 2;

// The two charsets of a message's article: the one it is stored in and the one it is served in.
struct ArticleCharsets {
  Charset stored;
  Charset served;
};

ArticleCharsets CharsetsOf(const StoredMessage& message, const ArticleContext& context) {
  return ArticleCharsets{CharsetOfChrs(message.Chrs), ServedCharsetOf(context.encoding)};
}

std::string HeaderLine(std::string_view name, std::string_view value) {
  std::string line(name);
  line += ": ";
  AppendHeaderValue(line, value);
  return line;
}

// Where a head line breaks when it is folded: before a blank wherever the part before it
// still fits MaxEncodedLine (a word longer than that stays whole); the first part keeps the
// name and at least one word, a continuation begins with its blank. Calls cut(position) for
// each break; none for a line without encoded words or short enough.
template <typename Cut>
void ForEachFold(std::string_view line, Cut&& cut) {
  if (line.size() <= MaxEncodedLine || line.find("=?") == std::string_view::npos) return;
  std::size_t from = line.find(':') + 2;
  std::size_t at = 0;
  while (line.size() - at > MaxEncodedLine) {
    const std::string_view rest = line.substr(at);
    std::size_t next = rest.rfind(' ', MaxEncodedLine);
    if (next == std::string_view::npos || next < from) next = rest.find(' ', from);
    if (next == std::string_view::npos) return;
    at += next;
    cut(at);
    from = 1;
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

// The charset as the Content-Type line names it; Windows-1251 keeps the capitals it always had.
std::string_view ContentCharsetName(Charset served) {
  return served == Charset::Win1251 ? std::string_view("Windows-1251") : MimeNameOf(served);
}

}  // namespace

ArticleContext ArticleContextFor(const SettingsRecord& settings, const std::string& group) {
  return ArticleContext{group, InternetFormOf(settings.FidoAddress) + "!not-for-mail", settings.Encoding};
}

LineList ComposeHead(const StoredMessage& message, const ArticleHead& head, const ArticleContext& context) {
  const ArticleCharsets charsets = CharsetsOf(message, context);
  LineList lines;
  lines.reserve(11);
  lines.push_back(HeaderLine("Path", context.path));
  lines.push_back(HeaderLine("From", head.From));
  lines.push_back(
      HeaderLine("Subject", EncodedHeaderTextOf(message.Subject, charsets.stored, charsets.served, HeaderPart::Text)));
  lines.push_back(HeaderLine("Newsgroups", context.group));
  lines.push_back(HeaderLine("Message-ID", head.MessageId));
  if (!head.References.empty()) lines.push_back(HeaderLine("References", head.References));
  lines.push_back(HeaderLine("Date", head.Date));
  lines.emplace_back("MIME-Version: 1.0");
  lines.push_back("Content-Type: text/plain; charset=" + std::string(ContentCharsetName(charsets.served)));
  lines.emplace_back("Content-Transfer-Encoding: 8bit");
  lines.push_back("Lines: " + std::to_string(message.Text.size() + BodyIntroLines));
  return lines;
}

LineList ComposeBody(StoredMessage& message, const ArticleContext& context) {
  const ArticleCharsets charsets = CharsetsOf(message, context);
  LineList body;
  body.reserve(message.Text.size() + BodyIntroLines);
  body.push_back(BodyIntro(message, charsets));
  body.emplace_back();
  for (std::string& line : message.Text) {
    RecodeInPlace(line, charsets.stored, charsets.served);
    body.push_back(std::move(line));
  }
  return body;
}

ArticleSize SizeOf(const LineList& head, const StoredMessage& message, const ArticleContext& context) {
  const ArticleCharsets charsets = CharsetsOf(message, context);
  // the empty line after the head, the intro (BodyIntro, whose blanks for line breaks keep
  // its size) and the empty line after it
  const std::size_t intro = RecodedSize(message.From, charsets.stored, charsets.served) + std::strlen(WroteTo) +
                            RecodedSize(message.To, charsets.stored, charsets.served) + 1;
  std::size_t bytes = 2 + intro + 2 + 2;
  for (const std::string& line : head) {
    bytes += line.size() + 2;
    ForEachFold(line, [&bytes](std::size_t) { bytes += 2; });
  }
  for (const std::string& line : message.Text) bytes += RecodedSize(line, charsets.stored, charsets.served) + 2;
  return ArticleSize{bytes, message.Text.size() + BodyIntroLines};
}

LineList FoldedHeadLine(const std::string& line) {
  LineList parts;
  std::size_t start = 0;
  ForEachFold(line, [&](std::size_t at) {
    parts.push_back(line.substr(start, at - start));
    start = at;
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

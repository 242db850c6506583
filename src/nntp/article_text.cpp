// The article of a stored message as ARTICLE, HEAD and BODY send it: its head lines and its
// body lines before dot-stuffing, and the size and line count that overview and HDR give.
#include "nntp/article_text.h"

#include "core/text_fields.h"
#include "ftn/ftn_address.h"

namespace drav {

namespace {

// The body has two lines in front of the text: who wrote to whom, and an empty line.
constexpr std::size_t BodyIntroLines = 2;

std::string HeaderLine(std::string_view name, std::string_view value) {
  std::string line(name);
  line += ": ";
  AppendHeaderValue(line, value);
  return line;
}

std::string BodyIntro(const StoredMessage& message) {
  std::string intro;
  AppendHeaderValue(intro, message.From);
  intro += " wrote to ";
  AppendHeaderValue(intro, message.To);
  intro += ':';
  return intro;
}

}  // namespace

ArticleContext ArticleContextFor(const SettingsRecord& settings, const std::string& group) {
  return ArticleContext{group, InternetFormOf(settings.FidoAddress) + "!not-for-mail", settings.Encoding};
}

// Visits the head lines in the order ARTICLE sends them: each as its name and its value
// (the value as stored, before CR and LF are made blanks; the count of bytes stays).
template <typename Visit>
void ForEachHeadLine(const StoredMessage& message, const ArticleHead& head, const ArticleContext& context,
                     std::size_t textLines, Visit visit) {
  visit("Path", context.path);
  visit("From", head.From);
  visit("Subject", message.Subject);
  visit("Newsgroups", context.group);
  visit("Message-ID", head.MessageId);
  if (!head.References.empty()) visit("References", head.References);
  visit("Date", head.Date);
  visit("MIME-Version", "1.0");
  visit("Content-Type", context.encoding == ArticleEncoding::Win1251 ? "text/plain; charset=Windows-1251"
                                                                     : "text/plain; charset=koi8-r");
  visit("Content-Transfer-Encoding", "8bit");
  visit("Lines", std::to_string(textLines + BodyIntroLines));
}

LineList ComposeHead(const StoredMessage& message, const ArticleHead& head, const ArticleContext& context) {
  LineList lines;
  lines.reserve(11);
  ForEachHeadLine(message, head, context, message.Text.size(),
                  [&](std::string_view name, std::string_view value) { lines.push_back(HeaderLine(name, value)); });
  return lines;
}

LineList ComposeBody(StoredMessage& message) {
  LineList body;
  body.reserve(message.Text.size() + BodyIntroLines);
  body.push_back(BodyIntro(message));
  body.emplace_back();
  for (std::string& line : message.Text) body.push_back(std::move(line));
  return body;
}

TextSize SizeOfText(const StoredMessage& message) {
  TextSize size{0, message.Text.size()};
  for (const std::string& line : message.Text) size.bytes += line.size() + 2;
  return size;
}

ArticleSize SizeOf(const StoredMessage& message, const ArticleHead& head, const ArticleContext& context,
                   TextSize text) {
  std::size_t bytes = 2;  // the empty line after the head
  ForEachHeadLine(message, head, context, text.lines, [&](std::string_view name, std::string_view value) {
    bytes += name.size() + 2 + value.size() + 2;
  });
  bytes += BodyIntro(message).size() + 2 + 2 + text.bytes;  // the intro and the empty line after it
  return ArticleSize{bytes, text.lines + BodyIntroLines};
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

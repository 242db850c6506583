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

LineList ComposeHead(const StoredMessage& message, const ArticleHead& head, const ArticleContext& context) {
  LineList lines;
  lines.reserve(11);
  lines.push_back(HeaderLine("Path", context.path));
  lines.push_back(HeaderLine("From", head.From));
  lines.push_back(HeaderLine("Subject", message.Subject));
  lines.push_back(HeaderLine("Newsgroups", context.group));
  lines.push_back(HeaderLine("Message-ID", head.MessageId));
  if (!head.References.empty()) lines.push_back(HeaderLine("References", head.References));
  lines.push_back(HeaderLine("Date", head.Date));
  lines.emplace_back("MIME-Version: 1.0");
  lines.emplace_back(context.encoding == ArticleEncoding::Win1251 ? "Content-Type: text/plain; charset=Windows-1251"
                                                                  : "Content-Type: text/plain; charset=koi8-r");
  lines.emplace_back("Content-Transfer-Encoding: 8bit");
  lines.push_back("Lines: " + std::to_string(message.Text.size() + BodyIntroLines));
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

ArticleSize SizeOf(const LineList& head, const StoredMessage& message) {
  std::size_t bytes = 2 + BodyIntro(message).size() + 2 + 2;  // the empty line, the intro, its empty line
  for (const std::string& line : head) bytes += line.size() + 2;
  for (const std::string& line : message.Text) bytes += line.size() + 2;
  return ArticleSize{bytes, message.Text.size() + BodyIntroLines};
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

// ARTICLE: the head and body of an article of the selected group, its number becoming the
// current article.
#include "core/text_fields.h"
#include "nntp/article_head.h"
#include "nntp/commands.h"
#include "nntp/dispatch.h"
#include "nntp/group_base.h"

namespace drav {

namespace {

std::string HeaderLine(std::string_view name, std::string_view value) {
  std::string line(name);
  AppendHeaderValue(line, value);
  return line;
}

// A body line as it goes out: a leading "." is doubled.
std::string BodyLine(std::string&& text) {
  if (!text.empty() && text.front() == '.') text.insert(0, 1, '.');
  return std::move(text);
}

}  // namespace

ReplyStream CmdArticle(Session& slot, ServiceState& state, std::string line) {
  const std::string argument = UpperAscii(ArgumentsAfter(line, 7));
  if (slot.Group.empty()) {
    co_yield ReplyLine(ReplyCode::NoGroupSelected, "no newsgroup has been selected");
    co_return;
  }
  std::int32_t number = 0;
  if (!ReadInteger(argument, number)) number = 0;
  if (argument.empty()) {
    if (slot.ArticleNo == 0) {
      co_yield ReplyLine(ReplyCode::NoCurrentArticle, "no current article has been selected");
      co_return;
    }
    number = slot.ArticleNo;
  }
  // The number asked for becomes the current article, also when it is refused below.
  slot.ArticleNo = number;
  const ArticleEncoding encoding = state.settings.Encoding;
  ArticleSource source{state.areas->KindOf(slot.Group), encoding, -1, {}, true};
  ArticleHead head;
  {
    BaseReader base(slot.BasePath, ReadMode::InBlocks);
    const std::int32_t count = MessageCount(slot, base, source.kind);
    if (number <= count && number >= FirstArticleNo) {
      source.offset = ArticleOffset(base, source.kind, number);
    }
    if (source.offset != -1 && ReadArticleMessage(base, source.kind, source.offset, encoding, source.message)) {
      head = DeriveArticleHead(base, source, SenderAddress::MsgIdWordOrOrigin);
    } else {
      source.offset = -1;
    }
  }
  if (source.offset == -1) {
    co_yield ReplyLine(ReplyCode::NoSuchArticleNumber, "no such article number in this group");
    co_return;
  }
  LineList& text = source.message.Text;

  std::string first = ReplyStart(ReplyCode::ArticleFollows) + std::to_string(number) + ' ';
  AppendHeaderValue(first, head.MessageId);
  first += " article retrieved - head and body follow";
  co_yield first;
  co_yield HeaderLine("From: ", head.From);
  co_yield HeaderLine("Subject: ", source.message.Subject);
  co_yield HeaderLine("Newsgroups: ", slot.Group);
  co_yield HeaderLine("Message-ID: ", head.MessageId);
  co_yield HeaderLine("Date: ", head.Date);
  co_yield std::string("MIME-Version: 1.0");
  co_yield std::string(encoding == ArticleEncoding::Koi8R ? "Content-Type: text/plain; charset=koi8-r"
                                                          : "Content-Type: text/plain; charset=Windows-1251");
  co_yield std::string("Content-Transfer-Encoding: 8bit");
  // The body is the text with two lines in front: who wrote to whom, and an empty line.
  co_yield "Lines: " + std::to_string(text.size() + 2);
  co_yield std::string();

  std::string intro = HeaderLine("", source.message.From);
  intro += " wrote to ";
  AppendHeaderValue(intro, source.message.To);
  intro += ':';
  co_yield BodyLine(std::move(intro));
  co_yield std::string();
  for (std::string& textLine : text) co_yield BodyLine(std::move(textLine));
  co_yield std::string(".");
}

}  // namespace drav

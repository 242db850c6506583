// ARTICLE: the head and body of an article of the selected group, its number becoming the
// current article.
#include "core/text_fields.h"
#include "nntp/article_head.h"
#include "nntp/commands.h"
#include "nntp/dispatch.h"
#include "nntp/group_base.h"
#include "nntp/line_io.h"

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

void CmdArticle(Session& slot, Transport& server, ServiceState& state, const std::string& line) {
  slot.Reply.clear();
  const std::string argument = UpperAscii(ArgumentsAfter(line, 7));
  if (slot.Group.empty()) return SendReply(slot, server, ReplyCode::NoGroupSelected, "no newsgroup has been selected");
  std::int32_t number = 0;
  if (!ReadInteger(argument, number)) number = 0;
  if (argument.empty()) {
    if (slot.ArticleNo == 0) {
      return SendReply(slot, server, ReplyCode::NoCurrentArticle, "no current article has been selected");
    }
    number = slot.ArticleNo;
  }
  // The number asked for becomes the current article, also when it is refused below.
  slot.ArticleNo = number;
  BaseReader base(slot.BasePath, ReadMode::InBlocks);
  const ArticleEncoding encoding = state.settings.Encoding;
  ArticleSource source{state.areas->KindOf(slot.Group), encoding, -1, {}, true};
  const std::int32_t count = MessageCount(slot, base, source.kind);
  if (number <= count && number >= FirstArticleNo) {
    source.offset = ArticleOffset(base, source.kind, number);
  }
  if (source.offset == -1 || !ReadArticleMessage(base, source.kind, source.offset, encoding, source.message)) {
    return SendReply(slot, server, ReplyCode::NoSuchArticleNumber, "no such article number in this group");
  }
  const ArticleHead head = DeriveArticleHead(base, source, SenderAddress::MsgIdWordOrOrigin);
  LineList& text = source.message.Text;

  LineList& reply = slot.Reply;
  reply.reserve(text.size() + 14);
  std::string first = ReplyStart(ReplyCode::ArticleFollows) + std::to_string(number) + ' ';
  AppendHeaderValue(first, head.MessageId);
  first += " article retrieved - head and body follow";
  reply.push_back(std::move(first));
  reply.push_back(HeaderLine("From: ", head.From));
  reply.push_back(HeaderLine("Subject: ", source.message.Subject));
  reply.push_back(HeaderLine("Newsgroups: ", slot.Group));
  reply.push_back(HeaderLine("Message-ID: ", head.MessageId));
  reply.push_back(HeaderLine("Date: ", head.Date));
  reply.emplace_back("MIME-Version: 1.0");
  reply.emplace_back(encoding == ArticleEncoding::Koi8R
                         ? "Content-Type: text/plain; charset=koi8-r"
                         : "Content-Type: text/plain; charset=Windows-1251");
  reply.emplace_back("Content-Transfer-Encoding: 8bit");
  // The body is the text with two lines in front: who wrote to whom, and an empty line.
  reply.push_back("Lines: " + std::to_string(text.size() + 2));
  reply.emplace_back();

  const SocketId socket = slot.Socket;
  server.LetEventsRun();
  if (!StillServes(slot, socket)) {
    reply.clear();
    return;
  }
  std::string intro = HeaderLine("", source.message.From);
  intro += " wrote to ";
  AppendHeaderValue(intro, source.message.To);
  intro += ':';
  reply.push_back(BodyLine(std::move(intro)));
  reply.emplace_back();
  for (std::string& textLine : text) reply.push_back(BodyLine(std::move(textLine)));
  reply.emplace_back(".");
}

}  // namespace drav

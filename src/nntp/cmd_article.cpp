// ARTICLE, and the head derivation that ARTICLE, XOVER and XHDR share: the article date,
// the sender address when the base gives none, the Message-ID and the From value.
#include "msgbase/area_list.h"
#include "ftn/ftn_address.h"
#include "core/date_time.h"
#include "nntp/service_core.h"
#include "core/settings.h"
#include "core/text_fields.h"

namespace drav {

namespace {

void AppendReplacing(std::string& line, std::string_view value, bool tabToo) {
  const std::size_t start = line.size();
  line.append(value);
  for (std::size_t i = start; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\r' || c == '\n' || (tabToo && c == '\t')) line[i] = ' ';
  }
}

std::string HeaderLine(std::string_view name, std::string_view value) {
  std::string line(name);
  AppendHeaderValue(line, value);
  return line;
}

void LoadText(BaseReader& base, ArticleSource& source) {
  if (source.textLoaded) return;
  ReadArticleMessage(base, source.kind, source.offset, source.encoding, source.message);
  source.textLoaded = true;
}

// A body line as it goes out: a leading "." is doubled.
std::string BodyLine(std::string&& text) {
  if (!text.empty() && text.front() == '.') text.insert(0, 1, '.');
  return std::move(text);
}

}  // namespace

void AppendHeaderValue(std::string& line, std::string_view value) {
  AppendReplacing(line, value, false);
}

void AppendOverviewField(std::string& line, std::string_view value) {
  AppendReplacing(line, value, true);
}

bool FindOriginAddress(const LineList& text, std::string& address) {
  static const CharSet parentheses("()");
  // The topmost origin line decides.
  for (const std::string& line : text) {
    if (line.compare(0, 10, " * Origin:") != 0) continue;
    address = ExtractField(FieldCount(line, parentheses), line, parentheses);
    TrimToDigits(address);
    return true;
  }
  return false;
}

std::string ArticleDate(const StoredMessage& message) { return Rfc822Date(message.Written); }

void FillSenderAddress(BaseReader& base, ArticleSource& source, SenderAddress rule) {
  if (rule == SenderAddress::AsRead || !source.message.FromAddr.empty()) return;
  std::string word = ExtractField(1, source.message.MsgId, CharSet(" "));
  if (rule == SenderAddress::MsgIdWord || IsFtnAddress(word)) {
    source.message.FromAddr = std::move(word);
    return;
  }
  // Reading the whole message gives the fields as stored: the address is empty again.
  LoadText(base, source);
  std::string origin;
  if (FindOriginAddress(source.message.Text, origin)) {
    source.message.FromAddr = std::move(origin);
  } else {
    source.message.FromAddr = rule == SenderAddress::MsgIdWordOrOrigin ? std::move(word) : std::string();
  }
}

ArticleHead DeriveArticleHead(BaseReader& base, ArticleSource& source, SenderAddress rule) {
  FillSenderAddress(base, source, rule);
  const StoredMessage& message = source.message;
  return ArticleHead{FromValue(message.From, message.ReplyAddr, message.RfcReplyTo, message.FromAddr),
                     MessageIdOf(message.MsgId), ArticleDate(message)};
}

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

// ARTICLE, and the head derivation that ARTICLE, XOVER and XHDR share: the article date,
// the sender address when the base gives none, the Message-ID and the From value.
#include "bases/AreaList.h"
#include "bases/Jam.h"
#include "fido/Fido.h"
#include "fido/UnixDate.h"
#include "server/NntpSrv.h"
#include "util/Settings.h"
#include "util/Tools32.h"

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

void LoadText(NNServ& slot, ArticleSource& source) {
  if (source.textLoaded) return;
  ReadArticleMessage(slot, source.kind, source.offset);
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

void SetArticleDate(NNServ& slot, char kind) {
  if (kind != 'J') return;  // the Squish header reader sets the date itself
  slot.MsgDate =
      Rfc822Date(UnixToDateTime(static_cast<std::int32_t>(JamDateWritten(slot))));
}

void FillSenderAddress(NNServ& slot, ArticleSource& source, SenderAddress rule) {
  if (rule == SenderAddress::AsRead || !slot.MsgFromAddr.empty()) return;
  std::string word = ExtractField(1, slot.MsgId, CharSet(" "));
  if (rule == SenderAddress::MsgIdWord || IsFtnAddress(word)) {
    slot.MsgFromAddr = std::move(word);
    return;
  }
  // Reading the whole message refills the fields as stored: the address is empty again.
  LoadText(slot, source);
  std::string origin;
  if (FindOriginAddress(slot.Text, origin)) {
    slot.MsgFromAddr = std::move(origin);
  } else {
    slot.MsgFromAddr = rule == SenderAddress::MsgIdWordOrOrigin ? std::move(word) : std::string();
  }
}

std::string PrepareHeadFields(NNServ& slot, ArticleSource& source, SenderAddress rule) {
  SetArticleDate(slot, source.kind);
  FillSenderAddress(slot, source, rule);
  slot.MsgId = MessageIdOf(slot.MsgId);
  return FromValue(slot.MsgFrom, slot.MsgReplyAddr, slot.MsgRfcReplyTo, slot.MsgFromAddr);
}

bool CmdArticle(NNServ& slot, ServerComponent& server, const std::string& line) {
  slot.Reply.clear();
  slot.Text.clear();
  const std::string argument = UpperAscii(ArgumentsAfter(line, 7));
  if (slot.Group.empty()) return SendReply(slot, server, 412, "no newsgroup has been selected");
  std::int32_t number = 0;
  if (!ReadInteger(argument, number)) number = 0;
  if (argument.empty()) {
    if (slot.ArticleNo == 0) {
      return SendReply(slot, server, 420, "no current article has been selected");
    }
    number = slot.ArticleNo;
  }
  // The number asked for becomes the current article, also when it is refused below.
  slot.ArticleNo = number;
  ArticleSource source{GroupBaseKind(slot.Group), -1, true};
  const std::int32_t count = MessageCount(slot, source.kind, slot.Group);
  if (number <= count && number >= slot.FirstNo) {
    source.offset = ArticleOffset(slot, source.kind, number);
  }
  if (source.offset == -1) {
    return SendReply(slot, server, 423, "no such article number in this group");
  }
  ReadArticleMessage(slot, source.kind, source.offset);
  const std::string from = PrepareHeadFields(slot, source, SenderAddress::MsgIdWordOrOrigin);

  LineList& reply = slot.Reply;
  reply.reserve(slot.Text.size() + 14);
  std::string first = "220 " + std::to_string(number) + ' ';
  AppendHeaderValue(first, slot.MsgId);
  first += " article retrieved - head and body follow";
  reply.push_back(std::move(first));
  reply.push_back(HeaderLine("From: ", from));
  reply.push_back(HeaderLine("Subject: ", slot.MsgSubject));
  reply.push_back(HeaderLine("Newsgroups: ", slot.Group));
  reply.push_back(HeaderLine("Message-ID: ", slot.MsgId));
  reply.push_back(HeaderLine("Date: ", slot.MsgDate));
  reply.emplace_back("MIME-Version: 1.0");
  reply.emplace_back(Settings.Encoding == ArticleEncoding::Koi8R
                         ? "Content-Type: text/plain; charset=koi8-r"
                         : "Content-Type: text/plain; charset=Windows-1251");
  reply.emplace_back("Content-Transfer-Encoding: 8bit");
  // The body is the text with two lines in front: who wrote to whom, and an empty line.
  reply.push_back("Lines: " + std::to_string(slot.Text.size() + 2));
  reply.emplace_back();

  const SocketId socket = slot.Socket;
  server.LetEventsRun();
  if (!StillServes(slot, socket)) {
    reply.clear();
    slot.Text.clear();
    return true;
  }
  std::string intro = HeaderLine("", slot.MsgFrom);
  intro += " wrote to ";
  AppendHeaderValue(intro, slot.MsgTo);
  intro += ':';
  reply.push_back(BodyLine(std::move(intro)));
  reply.emplace_back();
  for (std::string& text : slot.Text) reply.push_back(BodyLine(std::move(text)));
  reply.emplace_back(".");
  slot.Text.clear();
  return true;
}

}  // namespace drav

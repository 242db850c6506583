// XOVER and XHDR: overview lines and single header values for a range of articles,
// derived from the message bases as ARTICLE derives its head.
#include <algorithm>

#include "bases/AreaList.h"
#include "bases/Jam.h"
#include "fido/Fido.h"
#include "server/NntpSrv.h"
#include "util/Tools32.h"

namespace drav {

namespace {

// The header names XHDR serves.
enum class HeaderField { None, From, Subject, Newsgroups, Date, Lines, MessageId };

HeaderField HeaderNamed(const std::string& name) {
  if (name == "FROM") return HeaderField::From;
  if (name == "SUBJECT") return HeaderField::Subject;
  if (name == "NEWSGROUPS") return HeaderField::Newsgroups;
  if (name == "DATE") return HeaderField::Date;
  if (name == "LINES") return HeaderField::Lines;
  if (name == "MESSAGE-ID") return HeaderField::MessageId;
  return HeaderField::None;
}

// Visits every article number of the range that lies inside the group (numbers outside it
// give nothing), letting events run before each; false when the connection ended meanwhile.
template <typename Visit>
bool VisitRange(NNServ& slot, ServerComponent& server, char kind, const std::string& range,
                Visit visit) {
  const SocketId socket = slot.Socket;
  const auto [first, last] = ParseRange(range);
  const std::int32_t count = MessageCount(slot, kind, slot.Group);
  const std::int64_t end = std::min<std::int64_t>(last, count);
  for (std::int64_t i = std::max<std::int64_t>(first, slot.FirstNo); i <= end; ++i) {
    server.LetEventsRun();
    if (!StillServes(slot, socket)) return false;
    visit(static_cast<std::int32_t>(i));
  }
  return true;
}

void AppendTab(std::string& line) { line.push_back('\t'); }

// Adds the overview line of article i to Reply; an article the index gives no message for
// is left out.
void XoverLine(NNServ& slot, char kind, std::int32_t i) {
  ArticleSource source{kind, ArticleOffset(slot, kind, i), true};
  if (source.offset == -1) return;
  // The whole message is read, so that the line count is this article's own.
  ReadArticleMessage(slot, kind, source.offset);
  const std::string from = PrepareHeadFields(
      slot, source, kind == 'J' ? SenderAddress::FtnWordElseOrigin : SenderAddress::AsRead);
  std::string line = std::to_string(i);
  AppendTab(line);
  AppendOverviewField(line, slot.MsgSubject);
  AppendTab(line);
  AppendOverviewField(line, from);
  AppendTab(line);
  AppendOverviewField(line, slot.MsgDate);
  AppendTab(line);
  AppendOverviewField(line, slot.MsgId);
  AppendTab(line);
  line += std::to_string(kind == 'J' ? JamReplyTo(slot) : 0);
  AppendTab(line);
  line += std::to_string(slot.Text.size());
  AppendTab(line);
  slot.Reply.push_back(std::move(line));
}

// Sends the line of article i for one header; nothing when the value is empty or the
// index gives no message.
void XhdrLine(NNServ& slot, ServerComponent& server, char kind, std::int32_t i,
              HeaderField field) {
  ArticleSource source{kind, ArticleOffset(slot, kind, i), false};
  if (source.offset == -1) return;
  std::string value;
  switch (field) {
    case HeaderField::From:
      ReadArticleHeader(slot, kind, source.offset);
      value = PrepareHeadFields(
          slot, source, kind == 'J' ? SenderAddress::FtnWordElseOrigin : SenderAddress::MsgIdWord);
      break;
    case HeaderField::Subject:
      ReadArticleHeader(slot, kind, source.offset);
      value = slot.MsgSubject;
      break;
    case HeaderField::Newsgroups:
      value = slot.Group;
      break;
    case HeaderField::Date:
      ReadArticleHeader(slot, kind, source.offset);
      SetArticleDate(slot, kind);
      value = slot.MsgDate;
      break;
    case HeaderField::Lines:
      ReadArticleMessage(slot, kind, source.offset);
      value = std::to_string(slot.Text.size());
      break;
    case HeaderField::MessageId:
      ReadArticleHeader(slot, kind, source.offset);
      slot.MsgId = MessageIdOf(slot.MsgId);
      value = slot.MsgId;
      break;
    case HeaderField::None:
      return;
  }
  if (value.empty()) return;
  std::string line = std::to_string(i);
  line.push_back(' ');
  AppendHeaderValue(line, value);
  SendLine(slot, server, line);
}

}  // namespace

std::pair<std::int32_t, std::int32_t> ParseRange(const std::string& text) {
  const std::string_view range(text);
  std::int32_t first = 0;
  std::int32_t last = 0;
  const std::size_t dash = range.find('-');
  const bool read = dash == std::string_view::npos
                        ? ReadInteger(range, first) && ReadInteger(range, last)
                        : ReadInteger(range.substr(0, dash), first) &&
                              ReadInteger(range.substr(dash + 1), last);
  if (!read) return {0, 0};
  return {first, last};
}

bool CmdXover(NNServ& slot, ServerComponent& server, const std::string& line) {
  slot.Reply.clear();
  const std::string range = ArgumentsAfter(line, 6);
  if (slot.Group.empty()) return SendReply(slot, server, 412, "no newsgroup has been selected");
  SendReply(slot, server, 224, "data follows");
  const char kind = GroupBaseKind(slot.Group);
  if (!VisitRange(slot, server, kind, range, [&](std::int32_t i) { XoverLine(slot, kind, i); })) {
    return true;
  }
  slot.Reply.emplace_back(".");
  return SendLines(slot, server, slot.Reply);
}

bool CmdXhdr(NNServ& slot, ServerComponent& server, const std::string& line) {
  const std::string argument = ArgumentsAfter(line, 4);
  if (slot.Group.empty()) return SendReply(slot, server, 412, "no newsgroup has been selected");
  const CharSet blank(" ");
  const HeaderField field = HeaderNamed(UpperAscii(ExtractField(1, argument, blank)));
  const std::string range = ExtractField(2, argument, blank);
  SendReply(slot, server, 221, "header follows");
  const char kind = GroupBaseKind(slot.Group);
  if (field != HeaderField::None &&
      !VisitRange(slot, server, kind, range,
                  [&](std::int32_t i) { XhdrLine(slot, server, kind, i, field); })) {
    return true;
  }
  return SendLine(slot, server, ".");
}

}  // namespace drav

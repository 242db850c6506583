// GROUP selects a newsgroup and reports its article numbers; NEXT moves the current
// article one forward, past numbers whose messages are gone.
#include <algorithm>
#include <cstdio>

#include "core/text_fields.h"
#include "ftn/ftn_address.h"
#include "msgbase/area_list.h"
#include "nntp/article_head.h"
#include "nntp/commands.h"
#include "nntp/dispatch.h"
#include "nntp/group_base.h"
#include "nntp/line_io.h"
#include "nntp/session.h"

namespace drav {

void CmdGroup(Session& slot, Transport& server, ServiceState& state, const std::string& line) {
  slot.Reply.clear();
  const std::string name = UpperAscii(ArgumentsAfter(line, 6));
  const std::string path = state.areas->PathOf(name);
  if (path.empty()) return SendReply(slot, server, ReplyCode::NoSuchGroup, "no such newsgroup");
  slot.Group = name;
  slot.BasePath = path;
  slot.ArticleNo = 0;
  BaseReader base(path, ReadMode::InBlocks);
  const std::int32_t count = MessageCount(slot, base, state.areas->KindOf(name));
  if (count <= 0) {
    slot.Reply.push_back(ReplyStart(ReplyCode::GroupSelected) + "0 0 0 " + name);
  } else {
    // The last article number is the count: numbers are positions in the index.
    slot.Reply.push_back(ReplyStart(ReplyCode::GroupSelected) + std::to_string(count) + ' ' +
                         std::to_string(FirstArticleNo) + ' ' + std::to_string(count) + ' ' + name);
  }
  SendLines(slot, server, slot.Reply);
}

void CmdNext(Session& slot, Transport& server, ServiceState& state, const std::string&) {
  if (slot.Group.empty()) return SendReply(slot, server, ReplyCode::NoGroupSelected, "no newsgroup selected");
  if (slot.ArticleNo == 0) {
    return SendReply(slot, server, ReplyCode::NoCurrentArticle, "no current article has been selected");
  }
  const SocketId socket = slot.Socket;
  const char kind = state.areas->KindOf(slot.Group);
  BaseReader base(slot.BasePath, ReadMode::InBlocks);
  const std::int32_t count = MessageCount(slot, base, kind);
  std::int64_t next = std::max<std::int64_t>(std::int64_t{slot.ArticleNo} + 1, FirstArticleNo);
  StoredMessage message;
  bool found = false;
  for (; next <= count; ++next) {
    const std::int64_t offset = ArticleOffset(base, kind, static_cast<std::int32_t>(next));
    found = offset != -1 && ReadArticleHeader(base, kind, offset, state.settings.Encoding, message);
    if (found) break;
    server.LetEventsRun();
    if (!StillServes(slot, socket)) return;
  }
  if (!found) return SendReply(slot, server, ReplyCode::NoNextArticle, "no next article in this group");
  slot.ArticleNo = static_cast<std::int32_t>(next);
  std::string text = std::to_string(slot.ArticleNo) + ' ';
  AppendHeaderValue(text, MessageIdOf(message.MsgId));
  text += " article retrieved - request text separately";
  SendReply(slot, server, ReplyCode::ArticleSelected, text);
}

}  // namespace drav

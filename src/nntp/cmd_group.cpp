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
#include "nntp/session.h"

namespace drav {

ReplyStream CmdGroup(Session& slot, ServiceState& state, std::string line) {
  const std::string name = UpperAscii(ArgumentsAfter(line, 6));
  const std::string path = state.areas->PathOf(name);
  if (path.empty()) {
    co_yield ReplyLine(ReplyCode::NoSuchGroup, "no such newsgroup");
    co_return;
  }
  slot.Group = name;
  slot.BasePath = path;
  slot.ArticleNo = 0;
  BaseReader base(path, ReadMode::InBlocks);
  const GroupSpan span = ArticleSpan(slot, base, state.areas->KindOf(name));
  if (span.count <= 0) {
    co_yield ReplyLine(ReplyCode::GroupSelected, "0 0 0 " + name);
  } else {
    co_yield ReplyLine(ReplyCode::GroupSelected, std::to_string(span.count) + ' ' + std::to_string(span.first) +
                                                     ' ' + std::to_string(span.last) + ' ' + name);
  }
}

namespace {

// NEXT (step 1) and LAST (step -1): the current article moves to the nearest number in that
// direction whose message the base holds.
ReplyStream MoveCurrentArticle(Session& slot, ServiceState& state, int step) {
  if (slot.Group.empty()) {
    co_yield ReplyLine(ReplyCode::NoGroupSelected, "no newsgroup selected");
    co_return;
  }
  if (slot.ArticleNo == 0) {
    co_yield ReplyLine(ReplyCode::NoCurrentArticle, "no current article has been selected");
    co_return;
  }
  const char kind = state.areas->KindOf(slot.Group);
  BaseReader base(slot.BasePath, ReadMode::InBlocks);
  const std::int32_t count = MessageCount(slot, base, kind);
  std::int64_t number = std::int64_t{slot.ArticleNo} + step;
  number = step > 0 ? std::max<std::int64_t>(number, FirstArticleNo) : std::min<std::int64_t>(number, count);
  StoredMessage message;
  bool found = false;
  for (; number >= FirstArticleNo && number <= count; number += step) {
    const std::int64_t offset = ArticleOffset(base, kind, static_cast<std::int32_t>(number));
    found = offset != -1 && ReadArticleHeader(base, kind, offset, message);
    if (found) break;
    co_await Checkpoint{};
  }
  if (!found) {
    if (step > 0) {
      co_yield ReplyLine(ReplyCode::NoNextArticle, "no next article in this group");
    } else {
      co_yield ReplyLine(ReplyCode::NoPreviousArticle, "no previous article in this group");
    }
    co_return;
  }
  slot.ArticleNo = static_cast<std::int32_t>(number);
  std::string text = std::to_string(slot.ArticleNo) + ' ';
  AppendHeaderValue(text, MessageIdOf(message.MsgId));
  text += " article retrieved - request text separately";
  co_yield ReplyLine(ReplyCode::ArticleSelected, text);
}

}  // namespace

ReplyStream CmdNext(Session& slot, ServiceState& state, std::string) { return MoveCurrentArticle(slot, state, 1); }

ReplyStream CmdLast(Session& slot, ServiceState& state, std::string) { return MoveCurrentArticle(slot, state, -1); }

}  // namespace drav

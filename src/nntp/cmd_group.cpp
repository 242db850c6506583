// GROUP selects a newsgroup, reports its article numbers and makes its first article the
// current one; NEXT and LAST move the current article, past numbers whose messages are gone.
#include <algorithm>
#include <cstdio>

#include "core/text_fields.h"
#include "msgbase/area_list.h"
#include "msgbase/message_id_index.h"
#include "nntp/article_head.h"
#include "nntp/commands.h"
#include "nntp/dispatch.h"
#include "nntp/group_base.h"
#include "nntp/group_rights.h"
#include "nntp/session.h"

namespace drav {

ReplyStream CmdGroup(Session& slot, ServiceState& state, std::string line) {
  const AreaListSnapshot areas = state.areas;
  // Named by its served name; the slot holds the area's tag.
  const Area* area = ReadableArea(slot, *areas, ArgumentsAfter(line, 6));
  if (area == nullptr || area->path.empty()) {
    co_yield ReplyLine(ReplyCode::NoSuchGroup, "no such newsgroup");
    co_return;
  }
  const std::string name = areas->NameOf(*area);
  slot.Group = area->tag;
  slot.BasePath = area->path;
  BaseReader base(area->path, ReadMode::InBlocks);
  ServeBaseTo(slot, *areas, base);
  const char kind = area->kind;
  const GroupSpan span = ArticleSpan(slot, base, kind);
  // The group's first article becomes the current one; none in an empty group.
  slot.ArticleNo = FirstArticle(base, kind, span);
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
  const AreaListSnapshot areas = state.areas;
  const char kind = areas->KindOf(slot.Group);
  BaseReader base(slot.BasePath, ReadMode::InBlocks);
  ServeBaseTo(slot, *areas, base);
  const std::int32_t count = MessageCount(slot, base, kind);
  std::int64_t number = std::int64_t{slot.ArticleNo} + step;
  number = step > 0 ? std::max<std::int64_t>(number, FirstArticleNo) : std::min<std::int64_t>(number, count);
  StoredMessage message;
  bool found = false;
  std::int64_t offset = -1;
  for (; number >= FirstArticleNo && number <= count; number += step) {
    offset = ArticleOffset(base, kind, static_cast<std::int32_t>(number));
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
  AppendHeaderValue(text, StoredMessageId(base, kind, offset, slot.Group, message.MsgId, message.RfcMessageId));
  text += " article retrieved - request text separately";
  co_yield ReplyLine(ReplyCode::ArticleSelected, text);
}

}  // namespace

ReplyStream CmdNext(Session& slot, ServiceState& state, std::string) { return MoveCurrentArticle(slot, state, 1); }

ReplyStream CmdLast(Session& slot, ServiceState& state, std::string) { return MoveCurrentArticle(slot, state, -1); }

}  // namespace drav

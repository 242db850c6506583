// LISTGROUP: selects a newsgroup (or keeps the selected one) as GROUP does, and lists the
// numbers of the articles its base holds in a range; the first of them becomes current.
#include "core/text_fields.h"
#include "msgbase/area_list.h"
#include "nntp/article_range.h"
#include "nntp/commands.h"
#include "nntp/dispatch.h"
#include "nntp/group_base.h"
#include "nntp/session.h"

namespace drav {

namespace {

// True when the base holds a readable message for the article number, as NEXT finds one.
bool ArticleExists(BaseReader& base, char kind, std::int64_t number, StoredMessage& message) {
  const std::int64_t offset = ArticleOffset(base, kind, static_cast<std::int32_t>(number));
  return offset != -1 && ReadArticleHeader(base, kind, offset, message);
}

}  // namespace

ReplyStream CmdListgroup(Session& slot, ServiceState& state, std::string line) {
  const AreaListSnapshot areas = state.areas;
  const std::string arguments = ArgumentsAfter(line, 9);
  const CharSet blanks(" \t");
  if (FieldCount(arguments, blanks) > 2) {
    co_yield ReplyLine(ReplyCode::SyntaxError, "syntax error");
    co_return;
  }
  std::string name = UpperAscii(ExtractField(1, arguments, blanks));
  const std::string rangeText = ExtractField(2, arguments, blanks);
  std::string path;
  if (name.empty()) {
    if (slot.Group.empty()) {
      co_yield ReplyLine(ReplyCode::NoGroupSelected, "no newsgroup selected");
      co_return;
    }
    name = slot.Group;
    path = slot.BasePath;
  } else {
    path = areas->PathOf(name);
    if (path.empty()) {
      co_yield ReplyLine(ReplyCode::NoSuchGroup, "no such newsgroup");
      co_return;
    }
  }
  const char kind = areas->KindOf(name);
  BaseReader base(path, ReadMode::InBlocks);
  const GroupSpan span = ArticleSpan(slot, base, kind);
  const std::int32_t count = span.last;
  slot.Group = name;
  slot.BasePath = path;
  // The group's first article becomes the current one, whatever the range; none in an
  // empty group.
  StoredMessage message;
  slot.ArticleNo = 0;
  for (std::int64_t number = FirstArticleNo; number <= count; ++number) {
    if (ArticleExists(base, kind, number, message)) {
      slot.ArticleNo = static_cast<std::int32_t>(number);
      break;
    }
    co_await Checkpoint{};
  }
  if (span.count <= 0) {
    co_yield ReplyLine(ReplyCode::GroupSelected, "0 0 0 " + name + " list follows");
  } else {
    co_yield ReplyLine(ReplyCode::GroupSelected, std::to_string(span.count) + ' ' + std::to_string(span.first) + ' ' +
                                                     std::to_string(span.last) + ' ' + name + " list follows");
  }
  const ArticleRange range =
      InsideGroup(rangeText.empty() ? ArticleRange{FirstArticleNo, count} : ParseArticleRange(rangeText), count);
  for (std::int64_t number = range.first; number <= range.last; ++number) {
    if (ArticleExists(base, kind, number, message)) {
      co_yield std::to_string(number);
    } else {
      co_await Checkpoint{};
    }
  }
  co_yield std::string(".");
}

}  // namespace drav

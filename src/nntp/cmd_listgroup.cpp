// LISTGROUP: selects a newsgroup (or keeps the selected one) as GROUP does, and lists the
// numbers of the articles its base holds in a range; the group's first article becomes current.
#include <limits>
#include <optional>

#include "core/text_fields.h"
#include "msgbase/area_list.h"
#include "nntp/article_range.h"
#include "nntp/commands.h"
#include "nntp/dispatch.h"
#include "nntp/group_base.h"
#include "nntp/group_rights.h"
#include "nntp/session.h"

namespace drav {

ReplyStream CmdListgroup(Session& slot, ServiceState& state, std::string line) {
  const AreaListSnapshot areas = state.areas;
  const std::string arguments = ArgumentsAfter(line, 9);
  const CharSet blanks(" \t");
  if (FieldCount(arguments, blanks) > 2) {
    co_yield ReplyLine(ReplyCode::SyntaxError, "syntax error");
    co_return;
  }
  const std::string named = ExtractField(1, arguments, blanks);
  const std::string rangeText = ExtractField(2, arguments, blanks);
  const std::optional<ArticleRange> asked =
      rangeText.empty() ? ArticleRange{FirstArticleNo, std::numeric_limits<std::int32_t>::max()}
                        : ParseArticleRange(rangeText);
  if (!asked) {
    co_yield ReplyLine(ReplyCode::SyntaxError, "syntax error");
    co_return;
  }
  // The group is named by its served name; the slot holds the area's tag.
  std::string tag;
  std::string path;
  if (named.empty()) {
    if (slot.Group.empty()) {
      co_yield ReplyLine(ReplyCode::NoGroupSelected, "no newsgroup selected");
      co_return;
    }
    tag = slot.Group;
    path = slot.BasePath;
  } else {
    const Area* area = ReadableArea(slot, *areas, named);
    if (area == nullptr || area->path.empty()) {
      co_yield ReplyLine(ReplyCode::NoSuchGroup, "no such newsgroup");
      co_return;
    }
    tag = area->tag;
    path = area->path;
  }
  const std::string name = areas->NameOfTag(tag);
  const char kind = areas->KindOf(tag);
  BaseReader base(path, ReadMode::InBlocks);
  ServeBaseTo(slot, *areas, base);
  const GroupSpan span = ArticleSpan(slot, base, kind);
  const std::int32_t count = span.last;
  slot.Group = tag;
  slot.BasePath = path;
  // The group's first article becomes the current one, whatever the range; none in an
  // empty group.
  slot.ArticleNo = FirstArticle(base, kind, span);
  if (span.count <= 0) {
    co_yield ReplyLine(ReplyCode::GroupSelected, "0 0 0 " + name + " list follows");
  } else {
    co_yield ReplyLine(ReplyCode::GroupSelected, std::to_string(span.count) + ' ' + std::to_string(span.first) + ' ' +
                                                     std::to_string(span.last) + ' ' + name + " list follows");
  }
  const ArticleRange range = InsideGroup(*asked, count);
  StoredMessage message;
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

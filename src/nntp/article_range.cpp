// The article ranges the overview and header commands and LISTGROUP take: "n", "n-" and
// "n-m", or the current article when no range is given.
#include "nntp/article_range.h"

#include <algorithm>

#include "core/text_fields.h"
#include "msgbase/base_reader.h"

namespace drav {

ArticleRange ParseArticleRange(std::string_view text) {
  std::int32_t first = 0;
  std::int32_t last = 0;
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    if (!ReadInteger(text, first)) return {};
    return {first, first};
  }
  if (!ReadInteger(text.substr(0, dash), first)) return {};
  // "n-": every article from n on.
  if (dash + 1 == text.size()) return {first, std::numeric_limits<std::int32_t>::max()};
  if (!ReadInteger(text.substr(dash + 1), last)) return {};
  return {first, last};
}

ArticleRange InsideGroup(ArticleRange range, std::int32_t count) {
  return {std::max<std::int64_t>(range.first, FirstArticleNo), std::min<std::int64_t>(range.last, count)};
}

}  // namespace drav

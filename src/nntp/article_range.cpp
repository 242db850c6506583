// The article ranges the overview and header commands and LISTGROUP take: "n", "n-" and
// "n-m", or the current article when no range is given.
#include "nntp/article_range.h"

#include <algorithm>

#include "msgbase/base_reader.h"

namespace drav {

namespace {

// An article number as a range writes it: 1 to 16 decimal digits and nothing else.
bool ReadArticleNumber(std::string_view text, std::int64_t& value) {
  if (text.empty() || text.size() > 16) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  value = std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max());
  return true;
}

}  // namespace

std::optional<ArticleRange> ParseArticleRange(std::string_view text) {
  ArticleRange range;
  const std::size_t dash = text.find('-');
  if (!ReadArticleNumber(text.substr(0, dash), range.first)) return std::nullopt;
  if (dash == std::string_view::npos) {
    range.last = range.first;
  } else if (dash + 1 == text.size()) {
    // "n-": every article from n on.
    range.last = std::numeric_limits<std::int32_t>::max();
  } else if (!ReadArticleNumber(text.substr(dash + 1), range.last)) {
    return std::nullopt;
  }
  return range;
}

ArticleRange InsideGroup(ArticleRange range, std::int32_t count) {
  return {std::max<std::int64_t>(range.first, FirstArticleNo), std::min<std::int64_t>(range.last, count)};
}

}  // namespace drav

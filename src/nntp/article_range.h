// The article ranges the overview and header commands and LISTGROUP take: "n", "n-" and
// "n-m", or the current article when no range is given.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace drav {

struct ArticleRange {
  std::int64_t first = 0;
  std::int64_t last = -1;  // an empty range when below first
};

// The range a text names, its numbers of 1 to 16 digits (those past the largest article
// number standing for it); nothing when the text is none of the three forms. "5-3" is a
// range, an empty one.
std::optional<ArticleRange> ParseArticleRange(std::string_view text);
// The part of a range that lies inside a group whose articles run from 1 to count.
ArticleRange InsideGroup(ArticleRange range, std::int32_t count);

}  // namespace drav

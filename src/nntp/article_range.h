// The article ranges the overview and header commands and LISTGROUP take: "n", "n-" and
// "n-m", or the current article when no range is given.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace drav {

struct ArticleRange {
  std::int64_t first = 0;
  std::int64_t last = -1;  // an empty range when below first
};

// The range a text names; an empty range when the text is none of the three forms.
ArticleRange ParseArticleRange(std::string_view text);
// The part of a range that lies inside a group whose articles run from 1 to count.
ArticleRange InsideGroup(ArticleRange range, std::int32_t count);

}  // namespace drav

// Wildcard matching with one backtracking point: after a "*" the rest of the mask is tried at
// successive starts in the text, and a later "*" replaces the earlier point, so no mask can
// make the work grow beyond the product of the lengths.
#include "core/wildmat.h"

#include <cstddef>

namespace drav {

namespace {

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameCharacter(char maskChar, char textChar) {
  return maskChar == '?' || FoldCase(maskChar) == FoldCase(textChar);
}

}  // namespace

bool MatchMask(std::string_view mask, std::string_view text) {
  constexpr std::size_t NoStar = std::string_view::npos;
  std::size_t m = 0;
  std::size_t t = 0;
  // The mask position just after the last "*" seen, and the text position its run ends at.
  std::size_t afterStar = NoStar;
  std::size_t starRunEnd = 0;
  while (t < text.size()) {
    if (m < mask.size() && mask[m] == '*') {
      afterStar = ++m;
      starRunEnd = t;
    } else if (m < mask.size() && SameCharacter(mask[m], text[t])) {
      ++m;
      ++t;
    } else if (afterStar != NoStar) {
      // The "*" takes one character more, and the rest of the mask starts again after it.
      m = afterStar;
      t = ++starRunEnd;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace drav

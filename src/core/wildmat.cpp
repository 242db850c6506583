// Wildcard masks: a pattern with "?" found in a text, and a whole text matched against
// a mask of pieces separated by "*", each piece taken at its first occurrence.
#include "core/wildmat.h"

#include <string>

namespace drav {

namespace {

bool PatternMatchesAt(std::string_view pattern, std::string_view text, std::size_t start) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != text[start + i]) return false;
  }
  return true;
}

}  // namespace

int FindPattern(std::string_view pattern, std::string_view text) {
  if (pattern.size() > text.size() || text.empty()) return 0;
  if (pattern.empty()) return 1;
  for (std::size_t start = 0; start + pattern.size() <= text.size(); ++start) {
    if (PatternMatchesAt(pattern, text, start)) return static_cast<int>(start) + 1;
  }
  return 0;
}

bool MatchMask(std::string_view mask, std::string_view text) {
  // "Anywhere" stands for the open start after a "*": the next piece may begin at any position.
  const std::string extended = std::string(mask) + "*";
  std::string_view remaining = text;
  std::string piece;
  bool anywhere = false;
  for (std::size_t i = 0; i < extended.size(); ++i) {
    if (extended[i] != '*') {
      piece += extended[i];
      continue;
    }
    if (!piece.empty()) {
      const int found = FindPattern(piece, remaining);
      if (found == 0 || (found > 1 && !anywhere)) return false;
      remaining.remove_prefix(static_cast<std::size_t>(found) - 1 + piece.size());
      piece.clear();
      anywhere = false;
    }
    if (i + 1 < extended.size()) anywhere = true;
  }
  return remaining.empty() || anywhere;
}

}  // namespace drav

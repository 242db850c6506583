// Text tools: fields over separator sets, trimming, padding, bounded replacing, fixed-width
// numbers, and the ASCII case and integer helpers the whole system shares.
#include "core/text_fields.h"

#include <charconv>

namespace drav {

namespace {

// At most this many occurrences are replaced by one ReplaceAll call.
constexpr int MaxReplacements = 255;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips separators from pos; gives the first position (0-based) not in the set, or size.
std::size_t SkipSeparators(std::string_view text, std::size_t pos, const CharSet& separators) {
  while (pos < text.size() && separators.Has(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

std::size_t SkipField(std::string_view text, std::size_t pos, const CharSet& separators) {
  while (pos < text.size() && !separators.Has(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos;
}

}  // namespace

std::string Spaces(int count) { return RepeatChar(' ', count); }

std::string RepeatChar(char c, int count) {
  return count > 0 ? std::string(static_cast<std::size_t>(count), c) : std::string();
}

void ReplaceAll(std::string& text, std::string_view find, std::string_view replacement) {
  if (find.empty()) return;
  // Each search starts again at the front and also sees what was just inserted.
  for (int replaced = 0; replaced < MaxReplacements; ++replaced) {
    const std::size_t at = text.find(find);
    if (at == std::string::npos) return;
    text.replace(at, find.size(), replacement);
  }
}

std::string PadRight(const std::string& text, int width) {
  const int length = static_cast<int>(text.size());
  return length < width ? text + Spaces(width - length) : text;
}

int FieldCount(std::string_view text, const CharSet& separators) {
  int count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    pos = SkipSeparators(text, pos, separators);
    if (pos < text.size()) ++count;
    pos = SkipField(text, pos, separators);
  }
  return count;
}

int FieldPosition(int n, std::string_view text, const CharSet& separators) {
  if (n <= 0) return 0;
  int counter = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    pos = SkipSeparators(text, pos, separators);
    if (pos < text.size()) {
      ++counter;
      if (counter == n) return static_cast<int>(pos) + 1;
    }
    pos = SkipField(text, pos, separators);
  }
  return 0;
}

std::string ExtractField(int n, std::string_view text, const CharSet& separators) {
  const int position = FieldPosition(n, text, separators);
  if (position == 0) return {};
  const std::size_t start = static_cast<std::size_t>(position) - 1;
  return std::string(text.substr(start, SkipField(text, start, separators) - start));
}

std::string ZeroPad(std::int32_t value, int width) {
  // Right-aligned in the width, the front filled with 0: the sign stays where it was put.
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), '0');
  return text;
}

void TrimToDigits(std::string& text) {
  std::size_t first = 0;
  while (first < text.size() && !IsDigit(text[first])) ++first;
  std::size_t last = text.size();
  while (last > first && !IsDigit(text[last - 1])) --last;
  text = text.substr(first, last - first);
}

std::string TrimControls(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
  std::size_t last = text.size();
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
  return std::string(text.substr(first, last - first));
}

std::string UpperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

bool StartsIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string LowerAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

bool ReadInteger(std::string_view text, std::int32_t& value) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  text.remove_prefix(pos);
  // from_chars takes a minus but no plus.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return false;
  }
  if (text.empty()) return false;
  std::int32_t result = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  value = result;
  return true;
}

}  // namespace drav

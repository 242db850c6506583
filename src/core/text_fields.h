// Text tools: fields over a set of separator characters, trimming, padding, replacing
// and fixed-width numbers. Texts are 8-bit byte strings; positions count from 1, 0 means none.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace drav {

// A set of 8-bit character codes, used as field separators.
struct CharSet {
  std::bitset<256> members;
  CharSet() = default;
  CharSet(std::string_view chars) {  // NOLINT: implicit from a list of characters
    for (unsigned char c : chars) members.set(c);
  }
  bool Has(unsigned char c) const { return members.test(c); }
};

std::string Spaces(int count);
std::string RepeatChar(char c, int count);
void ReplaceAll(std::string& text, std::string_view find, std::string_view replacement);
std::string PadRight(const std::string& text, int width);
int FieldCount(std::string_view text, const CharSet& separators);
int FieldPosition(int n, std::string_view text, const CharSet& separators);
std::string ExtractField(int n, std::string_view text, const CharSet& separators);
std::string ZeroPad(std::int32_t value, int width);
void TrimToDigits(std::string& text);

// Helpers the whole system shares: bytes 0x00 to 0x20 removed at both ends, and the ASCII
// letters a to z turned into A to Z (or back); no other byte changes.
std::string TrimControls(std::string_view text);
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);
// True when the texts are the same but for the letter case of ASCII letters.
bool SameIgnoringCase(std::string_view a, std::string_view b);
// True when the text begins with the prefix, the letter case of ASCII letters aside.
bool StartsIgnoringCase(std::string_view text, std::string_view prefix);
// Reads a whole text as a signed 32-bit decimal integer (leading blanks, an optional sign,
// digits to the end); false when it does not read as one.
bool ReadInteger(std::string_view text, std::int32_t& value);

}  // namespace drav

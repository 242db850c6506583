// The single-byte charsets as fixed tables of our own: each byte's character, each character's
// byte, look-alikes for what a charset lacks, and what each byte becomes in another charset.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace drav {

// The charsets of stored and served text: single-byte code pages, which all keep the bytes
// 0x00 to 0x7F as ASCII, and UTF-8.
enum class Charset { Ascii, Cp866, Koi8R, Win1251, Latin1, Iso8859_5, Utf8 };

// The character a byte stands for in a single-byte charset; U+FFFD for a byte the charset
// leaves undefined (8-bit bytes of ASCII, 0x98 of Windows-1251, every 8-bit byte of UTF-8).
char32_t CharacterOfByte(Charset charset, unsigned char byte);
// The byte that stands for a character in a single-byte charset; false when it has none.
bool ByteOfCharacter(Charset charset, char32_t character, unsigned char& byte);
// What stands in for a character in a charset that lacks it: a fixed look-alike of one or
// more characters (box drawing as '-', '|' and '+', blocks as '#', typographic quotes and
// dashes as ASCII ones, "EUR" for the euro sign); empty when there is none.
std::u32string_view LookAlikeOf(char32_t character);

// A character as a charset writes it: its own bytes (its UTF-8 form, for UTF-8: a surrogate
// or a value beyond U+10FFFF as U+FFFD), else its look-alike (each character of it the
// charset lacks as "?"), else "?". At most four bytes. Kept when they are the character's
// own bytes; U+FFFD, which stands where a text had no character, counts as kept everywhere.
struct CharacterBytes {
  unsigned char size = 0;
  char bytes[4] = {};
  bool kept = false;
};
CharacterBytes CharacterBytesIn(Charset charset, char32_t character);
// The bytes of a single-byte charset in a charset, each as CharacterBytesIn writes its
// character, made once at compile time for every pair, so that text is carried between them
// byte by byte without a look-up per character.
struct RecodingTable {
  std::array<CharacterBytes, 256> bytes;
  bool oneByteEach = false;  // every byte gives one byte: a text keeps its size
  bool keepsAll = false;     // every byte's character is kept
  unsigned char lowestLost = 0xFF;  // the lowest byte whose character is not kept, when one is not
};
// The table from a single-byte charset to a charset (UTF-8 as the source is not single-byte:
// it gets ASCII's table, which is no use to it).
const RecodingTable& RecodingTableOf(Charset from, Charset to);

}  // namespace drav

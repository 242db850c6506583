// Charsets by their names (FTN CHRS kludges, MIME), UTF-8 read and written, and text carried
// between a charset and Unicode, held as UTF-8, with look-alikes for what a charset lacks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/code_page.h"
#include "core/settings.h"

namespace drav {

// The charset articles are served in under an Encoding setting: KOI8-R, Windows-1251 or UTF-8.
Charset ServedCharsetOf(ArticleEncoding encoding);

// The charset a CHRS kludge value names ("CP866 2", "UTF-8 4": the name, then the level),
// letter case aside; CP866 for a name it does not know, as for a message without the kludge.
Charset CharsetOfChrs(std::string_view value);
// The CHRS kludge value of a charset, its level included: "CP866 2", "UTF-8 4", "ASCII 1".
std::string ChrsValueOf(Charset charset);
// The charset a MIME charset name names, letter case aside ("utf-8", "KOI8-R", "ibm866",
// "windows-1251", ...); nullopt for a name no table serves.
std::optional<Charset> CharsetOfMimeName(std::string_view name);
// The MIME name of a charset: "us-ascii", "ibm866", "koi8-r", "windows-1251", "iso-8859-1",
// "iso-8859-5" or "utf-8".
std::string_view MimeNameOf(Charset charset);

// One character read from UTF-8: its code and the number of bytes it took. A byte that
// begins no well-formed sequence, or a sequence cut short, reads as U+FFFD over its longest
// ill-formed start (at least one byte), so that reading always moves on.
struct Utf8Character {
  char32_t code;
  std::size_t length;
};
// The character at position, which must be less than the size of the text.
Utf8Character ReadUtf8(std::string_view text, std::size_t position);
// Appends a character as UTF-8; a surrogate or a value beyond U+10FFFF as U+FFFD.
void AppendUtf8(std::string& text, char32_t character);
// True when every byte is below 0x80: such a text reads the same in every charset.
bool IsAscii(std::string_view text);

// Appends a character in a charset: its own bytes where the charset has it, else its
// look-alike (each of its characters the charset lacks as "?"), else "?".
void AppendInCharset(std::string& text, char32_t character, Charset charset);
// Text in a charset to UTF-8: a byte of a single-byte charset gives its character (U+FFFD
// where the charset defines none); UTF-8 passes with every ill-formed part as U+FFFD.
std::string ToUtf8(std::string_view bytes, Charset charset);
// UTF-8 (ill-formed parts read as U+FFFD) to a charset, character by character as
// AppendInCharset writes them: nothing is dropped, and to UTF-8 nothing is lost.
std::string FromUtf8(std::string_view utf8, Charset charset);
// Text from one charset to another, as FromUtf8(ToUtf8(bytes, from), to); from a single-byte
// charset byte by byte through the pair's RecodingTable.
std::string Recode(std::string_view bytes, Charset from, Charset to);
// The same in place, the text's storage kept when every byte gives one byte.
void RecodeInPlace(std::string& text, Charset from, Charset to);
// The size Recode gives, without making the text: its own size for ASCII text and for a pair
// whose bytes each give one byte.
std::size_t RecodedSize(std::string_view bytes, Charset from, Charset to);
// The size Recode gives, and whether the other charset keeps every character of the text
// (CharacterBytes::kept): no look-alike or "?" stands in it.
struct RecodedMeasure {
  std::size_t size = 0;
  bool whole = true;
};
RecodedMeasure MeasureRecoded(std::string_view bytes, Charset from, Charset to);
// True when the other charset keeps every character of the text.
bool HoldsWhole(std::string_view bytes, Charset from, Charset to);
// Unicode text as FTN bases store it: CP866 as FromUtf8 gives it, with the capital EN
// (0x8D) as the Latin "H", since FTN text reads that byte as a soft line break.
std::string ToFtnText(std::string_view utf8);

// The local part of an address made from a name: Cyrillic letters spelled with Latin ones
// by a fixed table, other characters outside ASCII by their look-alikes (else "?"), and
// blanks as "."; only ASCII comes out, and an ASCII name changes only in its blanks.
std::string AddressNameOf(std::string_view utf8Name);

}  // namespace drav

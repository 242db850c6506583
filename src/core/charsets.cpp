// Charset names of FTN and MIME, the UTF-8 reader and writer, text between the charsets
// through Unicode, and the Latin spelling of names for addresses.
#include "core/charsets.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "core/text_fields.h"

namespace drav {

namespace {

constexpr char32_t Replacement = 0xFFFD;

struct NamedCharset {
  std::string_view name;
  Charset charset;
};

// The CHRS names of FSC-0054 that name a charset of ours. IBMPC and +7_FIDO are what
// Russian-speaking FTN software writes for its CP866 text.
constexpr NamedCharset ChrsNames[] = {
    {"CP866", Charset::Cp866},     {"IBMPC", Charset::Cp866},      {"+7_FIDO", Charset::Cp866},
    {"CP1251", Charset::Win1251},  {"KOI8-R", Charset::Koi8R},     {"LATIN-1", Charset::Latin1},
    {"ISO-8859-1", Charset::Latin1}, {"ISO-8859-5", Charset::Iso8859_5}, {"UTF-8", Charset::Utf8},
    {"ASCII", Charset::Ascii},
};

constexpr NamedCharset MimeNames[] = {
    {"us-ascii", Charset::Ascii},         {"ascii", Charset::Ascii},
    {"utf-8", Charset::Utf8},             {"utf8", Charset::Utf8},
    {"koi8-r", Charset::Koi8R},           {"windows-1251", Charset::Win1251},
    {"cp1251", Charset::Win1251},         {"x-cp1251", Charset::Win1251},
    {"cp866", Charset::Cp866},            {"ibm866", Charset::Cp866},
    {"iso-8859-5", Charset::Iso8859_5},   {"iso_8859-5", Charset::Iso8859_5},
    {"iso-8859-1", Charset::Latin1},      {"iso_8859-1", Charset::Latin1},
    {"latin1", Charset::Latin1},
};

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The Latin spelling of the small Cyrillic letters; the capitals spell as their small
// letters do, with a capital first letter. The hard and the soft sign spell as nothing.
struct Spelling {
  char32_t letter;
  std::string_view latin;
};
constexpr Spelling CyrillicSpellings[] = {
    {0x0430, "a"},  {0x0431, "b"},  {0x0432, "v"},  {0x0433, "g"},    {0x0434, "d"},  {0x0435, "e"},
    {0x0436, "zh"}, {0x0437, "z"},  {0x0438, "i"},  {0x0439, "y"},    {0x043A, "k"},  {0x043B, "l"},
    {0x043C, "m"},  {0x043D, "n"},  {0x043E, "o"},  {0x043F, "p"},    {0x0440, "r"},  {0x0441, "s"},
    {0x0442, "t"},  {0x0443, "u"},  {0x0444, "f"},  {0x0445, "kh"},   {0x0446, "ts"}, {0x0447, "ch"},
    {0x0448, "sh"}, {0x0449, "shch"}, {0x044A, ""}, {0x044B, "y"},    {0x044C, ""},   {0x044D, "e"},
    {0x044E, "yu"}, {0x044F, "ya"}, {0x0451, "yo"}, {0x0454, "ye"},   {0x0456, "i"},  {0x0457, "yi"},
    {0x045E, "u"},  {0x0491, "g"},
};

// The small letter of a Cyrillic capital; the letter itself when it is none.
char32_t SmallCyrillic(char32_t letter) {
  if (letter >= 0x0410 && letter <= 0x042F) return letter + 0x20;
  if (letter >= 0x0400 && letter <= 0x040F) return letter + 0x50;
  if (letter == 0x0490) return 0x0491;
  return letter;
}

bool IsCapital(char32_t letter) {
  return (letter >= 'A' && letter <= 'Z') || SmallCyrillic(letter) != letter;
}

// The spellings by letter from U+0400 to U+049F, where all of them lie.
constexpr char32_t SpelledFrom = 0x0400, SpelledTo = 0x04A0;
constexpr auto SpellingTable = [] {
  std::array<const Spelling*, SpelledTo - SpelledFrom> table{};
  for (const Spelling& spelling : CyrillicSpellings) table[spelling.letter - SpelledFrom] = &spelling;
  return table;
}();

const Spelling* SpellingOf(char32_t small) {
  return small >= SpelledFrom && small < SpelledTo ? SpellingTable[small - SpelledFrom] : nullptr;
}

}  // namespace

Charset ServedCharsetOf(ArticleEncoding encoding) {
  switch (encoding) {
    case ArticleEncoding::Koi8R: return Charset::Koi8R;
    case ArticleEncoding::Win1251: return Charset::Win1251;
    case ArticleEncoding::Utf8: return Charset::Utf8;
  }
  return Charset::Koi8R;
}

Charset CharsetOfChrs(std::string_view value) {
  // Every article read asks for its charset: the first word is compared in place.
  const std::size_t start = std::min(value.find_first_not_of(" \t"), value.size());
  const std::string_view name = value.substr(start, value.find_first_of(" \t", start) - start);
  for (const NamedCharset& known : ChrsNames) {
    if (known.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; same && i < name.size(); ++i) {
      const char c = name[i];
      same = (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) == known.name[i];
    }
    if (same) return known.charset;
  }
  return Charset::Cp866;
}

std::string ChrsValueOf(Charset charset) {
  switch (charset) {
    case Charset::Ascii: return "ASCII 1";
    case Charset::Cp866: return "CP866 2";
    case Charset::Koi8R: return "KOI8-R 2";
    case Charset::Win1251: return "CP1251 2";
    case Charset::Latin1: return "LATIN-1 2";
    case Charset::Iso8859_5: return "ISO-8859-5 2";
    case Charset::Utf8: return "UTF-8 4";
  }
  return "CP866 2";
}

std::optional<Charset> CharsetOfMimeName(std::string_view name) {
  const std::string lower = LowerAscii(name);
  for (const NamedCharset& known : MimeNames) {
    if (known.name == lower) return known.charset;
  }
  return std::nullopt;
}

std::string_view MimeNameOf(Charset charset) {
  switch (charset) {
    case Charset::Ascii: return "us-ascii";
    case Charset::Cp866: return "ibm866";
    case Charset::Koi8R: return "koi8-r";
    case Charset::Win1251: return "windows-1251";
    case Charset::Latin1: return "iso-8859-1";
    case Charset::Iso8859_5: return "iso-8859-5";
    case Charset::Utf8: return "utf-8";
  }
  return "utf-8";
}

Utf8Character ReadUtf8(std::string_view text, std::size_t position) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[position + i]); };
  const unsigned char first = at(0);
  if (first < 0x80) return {first, 1};
  std::size_t length = 0;
  char32_t code = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    code = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    code = first & 0x0F;
    if (first == 0xE0) low = 0xA0;   // no overlong forms
    if (first == 0xED) high = 0x9F;  // no surrogates
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    code = first & 0x07;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return {Replacement, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (position + i >= text.size()) return {Replacement, i};
    const unsigned char next = at(i);
    if (i == 1 ? (next < low || next > high) : !IsContinuation(next)) return {Replacement, i};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

void AppendUtf8(std::string& text, char32_t character) {
  if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) character = Replacement;
  if (character < 0x80) {
    text += static_cast<char>(character);
  } else if (character < 0x800) {
    text += static_cast<char>(0xC0 | (character >> 6));
    text += static_cast<char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    text += static_cast<char>(0xE0 | (character >> 12));
    text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (character >> 18));
    text += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (character & 0x3F));
  }
}

bool IsAscii(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, text.data() + i, sizeof eight);
    if ((eight & 0x8080808080808080ull) != 0) return false;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  return true;
}

void AppendInCharset(std::string& text, char32_t character, Charset charset) {
  const CharacterBytes written = CharacterBytesIn(charset, character);
  text.append(written.bytes, written.size);
}

std::string ToUtf8(std::string_view bytes, Charset charset) { return Recode(bytes, charset, Charset::Utf8); }

std::string FromUtf8(std::string_view utf8, Charset charset) { return Recode(utf8, Charset::Utf8, charset); }

namespace {

// Where a text of a single-byte charset stops being ASCII and the bytes from there on each
// give one byte through the table: carried over in place from the first 8-bit byte on.
// Gives the size done, which is the whole text unless some byte gives another size.
std::size_t RecodeBytesInPlace(std::string& text, const RecodingTable& table) {
  char* const bytes = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
  // Every table keeps ASCII as it is, so eight ASCII bytes in a row are passed over.
  for (; i + 8 <= size; i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, bytes + i, sizeof eight);
    if ((eight & 0x8080808080808080ull) != 0) break;
  }
  for (; i < size; ++i) {
    const CharacterBytes& out = table.bytes[static_cast<unsigned char>(bytes[i])];
    if (out.size != 1) return i;
    bytes[i] = out.bytes[0];
  }
  return size;
}

// The size of a text of a single-byte charset through the table: words of eight ASCII
// bytes at once, the bytes of other words summed in two runs that do not wait on each other.
std::size_t SizeThroughTable(std::string_view bytes, const RecodingTable& table) {
  const auto sizeOf = [&table](std::uint64_t word, int byte) { return table.bytes[(word >> (8 * byte)) & 0xFF].size; };
  std::size_t even = 0, odd = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, bytes.data() + i, sizeof eight);
    if ((eight & 0x8080808080808080ull) == 0) {
      even += 8;
      continue;
    }
    even += sizeOf(eight, 0) + sizeOf(eight, 2) + sizeOf(eight, 4) + sizeOf(eight, 6);
    odd += sizeOf(eight, 1) + sizeOf(eight, 3) + sizeOf(eight, 5) + sizeOf(eight, 7);
  }
  for (; i < bytes.size(); ++i) even += table.bytes[static_cast<unsigned char>(bytes[i])].size;
  return even + odd;
}

void AppendThroughTable(std::string& result, std::string_view bytes, const RecodingTable& table) {
  for (const char c : bytes) {
    const CharacterBytes& out = table.bytes[static_cast<unsigned char>(c)];
    result.append(out.bytes, out.size);
  }
}

std::string RecodeUtf8(std::string_view utf8, Charset to) {
  std::string result;
  result.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Character character = ReadUtf8(utf8, i);
    AppendInCharset(result, character.code, to);
    i += character.length;
  }
  return result;
}

}  // namespace

std::string Recode(std::string_view bytes, Charset from, Charset to) {
  if (IsAscii(bytes)) return std::string(bytes);
  if (from == Charset::Utf8) return RecodeUtf8(bytes, to);
  std::string result;
  result.reserve(bytes.size() + bytes.size() / 2);
  AppendThroughTable(result, bytes, RecodingTableOf(from, to));
  return result;
}

void RecodeInPlace(std::string& text, Charset from, Charset to) {
  if (from == Charset::Utf8) {
    if (!IsAscii(text)) text = RecodeUtf8(text, to);
    return;
  }
  const RecodingTable& table = RecodingTableOf(from, to);
  const std::size_t done = RecodeBytesInPlace(text, table);
  if (done == text.size()) return;
  std::string result;
  result.reserve(text.size() + (text.size() - done) / 2);
  result.append(text, 0, done);
  AppendThroughTable(result, std::string_view(text).substr(done), table);
  text.swap(result);
}

std::size_t RecodedSize(std::string_view bytes, Charset from, Charset to) {
  if (from == Charset::Utf8) return IsAscii(bytes) ? bytes.size() : RecodeUtf8(bytes, to).size();
  const RecodingTable& table = RecodingTableOf(from, to);
  if (table.oneByteEach || IsAscii(bytes)) return bytes.size();
  return SizeThroughTable(bytes, table);
}

namespace {

// True when one of the eight bytes of the word is at least lowest, an 8-bit value: of the
// bytes with their high bit set, those whose low seven bits reach lowest's.
bool HasByteFrom(std::uint64_t word, unsigned char lowest) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  const std::uint64_t high = word & (0x80 * ones);
  if (high == 0) return false;
  return (((word & (0x7F * ones)) + (0x100u - lowest) * ones) & high) != 0;
}

// True when the table writes some byte of the text as other than its own character. Bytes
// below the table's lowest lost one, Cyrillic letters for most pairs, are passed over eight
// at a time.
bool LosesAny(std::string_view bytes, const RecodingTable& table) {
  if (table.keepsAll) return false;
  const auto lost = [&table](char c) { return !table.bytes[static_cast<unsigned char>(c)].kept; };
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, bytes.data() + i, sizeof eight);
    if (HasByteFrom(eight, table.lowestLost) && std::any_of(bytes.data() + i, bytes.data() + i + 8, lost)) return true;
  }
  return std::any_of(bytes.data() + i, bytes.data() + bytes.size(), lost);
}

}  // namespace

RecodedMeasure MeasureRecoded(std::string_view bytes, Charset from, Charset to) {
  if (IsAscii(bytes)) return {bytes.size(), true};
  if (from == Charset::Utf8) {
    RecodedMeasure measure;
    for (std::size_t i = 0; i < bytes.size();) {
      const Utf8Character character = ReadUtf8(bytes, i);
      const CharacterBytes written = CharacterBytesIn(to, character.code);
      measure.size += written.size;
      measure.whole = measure.whole && written.kept;
      i += character.length;
    }
    return measure;
  }
  const RecodingTable& table = RecodingTableOf(from, to);
  return {table.oneByteEach ? bytes.size() : SizeThroughTable(bytes, table), !LosesAny(bytes, table)};
}

bool HoldsWhole(std::string_view bytes, Charset from, Charset to) {
  if (to == Charset::Utf8 || IsAscii(bytes)) return true;
  if (from != Charset::Utf8) return !LosesAny(bytes, RecodingTableOf(from, to));
  return MeasureRecoded(bytes, from, to).whole;
}

std::string ToFtnText(std::string_view utf8) {
  std::string text = FromUtf8(utf8, Charset::Cp866);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) == 0x8D) c = 'H';
  }
  return text;
}

std::string AddressNameOf(std::string_view utf8Name) {
  std::string result;
  std::string lookAlike;
  for (std::size_t i = 0; i < utf8Name.size();) {
    const Utf8Character character = ReadUtf8(utf8Name, i);
    i += character.length;
    if (character.code < 0x80) {
      result += character.code == ' ' ? '.' : static_cast<char>(character.code);
      continue;
    }
    const char32_t small = SmallCyrillic(character.code);
    if (const Spelling* spelling = SpellingOf(small)) {
      std::string latin(spelling->latin);
      if (small != character.code && !latin.empty()) {
        // A capital: the first letter, or all of them when a capital follows (a name in capitals).
        const bool capitalsFollow = i < utf8Name.size() && IsCapital(ReadUtf8(utf8Name, i).code);
        latin = capitalsFollow ? UpperAscii(latin) : UpperAscii(latin.substr(0, 1)) + latin.substr(1);
      }
      result += latin;
      continue;
    }
    lookAlike.clear();
    AppendInCharset(lookAlike, character.code, Charset::Ascii);
    for (const char c : lookAlike) result += c == ' ' ? '.' : c;
  }
  return result;
}

}  // namespace drav

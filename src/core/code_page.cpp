// The single-byte charsets as fixed tables of Unicode characters, the look-alikes, and the
// tables of every pair of a single-byte charset and a charset made from them.
#include "core/code_page.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace drav {

namespace {

// The characters of the bytes 0x80 to 0xFF of each single-byte charset.
using UpperHalf = std::array<char16_t, 128>;
constexpr char16_t Undefined = 0xFFFD;

constexpr UpperHalf Cp866Upper = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

constexpr UpperHalf Koi8rUpper = {
    0x2500, 0x2502, 0x250C, 0x2510, 0x2514, 0x2518, 0x251C, 0x2524,
    0x252C, 0x2534, 0x253C, 0x2580, 0x2584, 0x2588, 0x258C, 0x2590,
    0x2591, 0x2592, 0x2593, 0x2320, 0x25A0, 0x2219, 0x221A, 0x2248,
    0x2264, 0x2265, 0x00A0, 0x2321, 0x00B0, 0x00B2, 0x00B7, 0x00F7,
    0x2550, 0x2551, 0x2552, 0x0451, 0x2553, 0x2554, 0x2555, 0x2556,
    0x2557, 0x2558, 0x2559, 0x255A, 0x255B, 0x255C, 0x255D, 0x255E,
    0x255F, 0x2560, 0x2561, 0x0401, 0x2562, 0x2563, 0x2564, 0x2565,
    0x2566, 0x2567, 0x2568, 0x2569, 0x256A, 0x256B, 0x256C, 0x00A9,
    0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433,
    0x0445, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E,
    0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0436, 0x0432,
    0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
    0x042E, 0x0410, 0x0411, 0x0426, 0x0414, 0x0415, 0x0424, 0x0413,
    0x0425, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E,
    0x041F, 0x042F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0416, 0x0412,
    0x042C, 0x042B, 0x0417, 0x0428, 0x042D, 0x0429, 0x0427, 0x042A,
};

constexpr UpperHalf Win1251Upper = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    Undefined, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// ISO-8859-5: the C1 controls, then Cyrillic in the order of Unicode, with the no-break
// space, soft hyphen, numero and section signs among the letters.
constexpr UpperHalf Iso8859_5Upper = [] {
  UpperHalf half{};
  for (int b = 0; b < 128; ++b) half[b] = static_cast<char16_t>(b < 0x20 ? 0x80 + b : 0x0400 + b - 0x20);
  half[0x20] = 0x00A0;
  half[0x2D] = 0x00AD;
  half[0x70] = 0x2116;
  half[0x7D] = 0x00A7;
  return half;
}();

constexpr UpperHalf Latin1Upper = [] {
  UpperHalf half{};
  for (int b = 0; b < 128; ++b) half[b] = static_cast<char16_t>(0x80 + b);
  return half;
}();

constexpr UpperHalf AsciiUpper = [] {
  UpperHalf half{};
  half.fill(Undefined);
  return half;
}();

// Every character of the single-byte charsets lies in one of two ranges of Unicode: Latin-1
// and Cyrillic (U+0080 to U+04FF), and punctuation, signs and box drawing (U+2000 to
// U+25FF). Each charset has a table of its bytes by character over those ranges, 0 where it
// has none, so that a character's byte is one look-up away.
constexpr char32_t LowRangeEnd = 0x500;
constexpr char32_t HighRangeStart = 0x2000;
constexpr char32_t HighRangeEnd = 0x2600;
constexpr std::size_t SlotCount = (LowRangeEnd - 0x80) + (HighRangeEnd - HighRangeStart);

// The character's place in a table; SlotCount for a character outside both ranges.
constexpr std::size_t SlotOf(char32_t character) {
  if (character >= 0x80 && character < LowRangeEnd) return character - 0x80;
  if (character >= HighRangeStart && character < HighRangeEnd) return (LowRangeEnd - 0x80) + (character - HighRangeStart);
  return SlotCount;
}

using BytesBySlot = std::array<unsigned char, SlotCount>;

constexpr bool WithinTheRanges(const UpperHalf& half) {
  for (const char16_t character : half) {
    if (character != Undefined && SlotOf(character) == SlotCount) return false;
  }
  return true;
}

// The bytes of the upper half by character; of two bytes of one character, the lower.
constexpr BytesBySlot BytesOf(const UpperHalf& half) {
  BytesBySlot bytes{};
  for (int b = 127; b >= 0; --b) {
    if (half[b] != Undefined) bytes[SlotOf(half[b])] = static_cast<unsigned char>(0x80 + b);
  }
  return bytes;
}

static_assert(WithinTheRanges(Cp866Upper) && WithinTheRanges(Koi8rUpper) && WithinTheRanges(Win1251Upper) &&
              WithinTheRanges(Iso8859_5Upper) && WithinTheRanges(Latin1Upper));

constexpr BytesBySlot Cp866Bytes = BytesOf(Cp866Upper);
constexpr BytesBySlot Koi8rBytes = BytesOf(Koi8rUpper);
constexpr BytesBySlot Win1251Bytes = BytesOf(Win1251Upper);
constexpr BytesBySlot Iso8859_5Bytes = BytesOf(Iso8859_5Upper);
constexpr BytesBySlot Latin1Bytes = BytesOf(Latin1Upper);
constexpr BytesBySlot AsciiBytes = BytesOf(AsciiUpper);

constexpr const UpperHalf& UpperHalfOf(Charset charset) {
  switch (charset) {
    case Charset::Cp866: return Cp866Upper;
    case Charset::Koi8R: return Koi8rUpper;
    case Charset::Win1251: return Win1251Upper;
    case Charset::Iso8859_5: return Iso8859_5Upper;
    case Charset::Latin1: return Latin1Upper;
    case Charset::Ascii:
    case Charset::Utf8: break;
  }
  return AsciiUpper;
}

constexpr const BytesBySlot& BytesBySlotOf(Charset charset) {
  switch (charset) {
    case Charset::Cp866: return Cp866Bytes;
    case Charset::Koi8R: return Koi8rBytes;
    case Charset::Win1251: return Win1251Bytes;
    case Charset::Iso8859_5: return Iso8859_5Bytes;
    case Charset::Latin1: return Latin1Bytes;
    case Charset::Ascii:
    case Charset::Utf8: break;
  }
  return AsciiBytes;
}

constexpr bool FindByte(Charset charset, char32_t character, unsigned char& byte) {
  if (character < 0x80) {
    byte = static_cast<unsigned char>(character);
    return true;
  }
  const std::size_t slot = SlotOf(character);
  if (slot == SlotCount || BytesBySlotOf(charset)[slot] == 0) return false;
  byte = BytesBySlotOf(charset)[slot];
  return true;
}

struct LookAlike {
  char32_t character;
  std::u32string_view text;
};

// Look-alikes of the characters that one of the charsets lacks, in the order of the
// characters: Latin letters lose their accents, typographic marks become ASCII ones, the
// Ukrainian and Belarusian letters Russian code pages lack become Russian or Latin ones.
constexpr LookAlike LookAlikes[] = {
    {0x00A0, U" "},    {0x00A1, U"!"},    {0x00A2, U"c"},    {0x00A3, U"GBP"},  {0x00A5, U"JPY"},
    {0x00A6, U"|"},    {0x00A9, U"(C)"},  {0x00AA, U"a"},    {0x00AB, U"\""},   {0x00AC, U"-"},
    {0x00AD, U"-"},    {0x00AE, U"(R)"},  {0x00AF, U"-"},    {0x00B1, U"+-"},   {0x00B2, U"2"},
    {0x00B3, U"3"},    {0x00B4, U"'"},    {0x00B5, U"u"},    {0x00B7, U"."},    {0x00B8, U","},
    {0x00B9, U"1"},    {0x00BA, U"o"},    {0x00BB, U"\""},   {0x00BC, U"1/4"},  {0x00BD, U"1/2"},
    {0x00BE, U"3/4"},  {0x00BF, U"?"},    {0x00C0, U"A"},    {0x00C1, U"A"},    {0x00C2, U"A"},
    {0x00C3, U"A"},    {0x00C4, U"A"},    {0x00C5, U"A"},    {0x00C6, U"AE"},   {0x00C7, U"C"},
    {0x00C8, U"E"},    {0x00C9, U"E"},    {0x00CA, U"E"},    {0x00CB, U"E"},    {0x00CC, U"I"},
    {0x00CD, U"I"},    {0x00CE, U"I"},    {0x00CF, U"I"},    {0x00D0, U"D"},    {0x00D1, U"N"},
    {0x00D2, U"O"},    {0x00D3, U"O"},    {0x00D4, U"O"},    {0x00D5, U"O"},    {0x00D6, U"O"},
    {0x00D7, U"x"},    {0x00D8, U"O"},    {0x00D9, U"U"},    {0x00DA, U"U"},    {0x00DB, U"U"},
    {0x00DC, U"U"},    {0x00DD, U"Y"},    {0x00DE, U"Th"},   {0x00DF, U"ss"},   {0x00E0, U"a"},
    {0x00E1, U"a"},    {0x00E2, U"a"},    {0x00E3, U"a"},    {0x00E4, U"a"},    {0x00E5, U"a"},
    {0x00E6, U"ae"},   {0x00E7, U"c"},    {0x00E8, U"e"},    {0x00E9, U"e"},    {0x00EA, U"e"},
    {0x00EB, U"e"},    {0x00EC, U"i"},    {0x00ED, U"i"},    {0x00EE, U"i"},    {0x00EF, U"i"},
    {0x00F0, U"d"},    {0x00F1, U"n"},    {0x00F2, U"o"},    {0x00F3, U"o"},    {0x00F4, U"o"},
    {0x00F5, U"o"},    {0x00F6, U"o"},    {0x00F7, U"/"},    {0x00F8, U"o"},    {0x00F9, U"u"},
    {0x00FA, U"u"},    {0x00FB, U"u"},    {0x00FC, U"u"},    {0x00FD, U"y"},    {0x00FE, U"th"},
    {0x00FF, U"y"},    {0x0404, U"\u0415"},  {0x0405, U"S"},  {0x0406, U"I"},    {0x0407, U"I"},
    {0x0408, U"J"},    {0x040E, U"\u0423"},  {0x0454, U"\u0435"},  {0x0455, U"s"},  {0x0456, U"i"},
    {0x0457, U"i"},    {0x0458, U"j"},    {0x045E, U"\u0443"},  {0x0490, U"\u0413"},  {0x0491, U"\u0433"},
    {0x2010, U"-"},    {0x2011, U"-"},    {0x2012, U"-"},    {0x2013, U"-"},    {0x2014, U"-"},
    {0x2015, U"-"},    {0x2018, U"'"},    {0x2019, U"'"},    {0x201A, U","},    {0x201B, U"'"},
    {0x201C, U"\""},   {0x201D, U"\""},   {0x201E, U"\""},   {0x201F, U"\""},   {0x2020, U"+"},
    {0x2021, U"+"},    {0x2022, U"*"},    {0x2026, U"..."},  {0x2032, U"'"},    {0x2033, U"\""},
    {0x2039, U"<"},    {0x203A, U">"},    {0x20AC, U"EUR"},  {0x20B4, U"UAH"},  {0x20BD, U"RUB"},
    {0x2116, U"N"},    {0x2122, U"(TM)"}, {0x2190, U"<-"},   {0x2192, U"->"},   {0x2212, U"-"},
    {0x2215, U"/"},    {0x2217, U"*"},    {0x2219, U"\u00B7"},  {0x221A, U"v"},  {0x2248, U"~"},
    {0x2260, U"!="},   {0x2264, U"<="},   {0x2265, U">="},   {0x25A0, U"#"},    {0x25AA, U"#"},
};

constexpr bool InCharacterOrder(const LookAlike* begin, const LookAlike* end) {
  for (const LookAlike* entry = begin + 1; entry < end; ++entry) {
    if (!(entry[-1].character < entry->character)) return false;
  }
  return true;
}
static_assert(InCharacterOrder(std::begin(LookAlikes), std::end(LookAlikes)));

// Every look-alike fits the four bytes a character is written in.
constexpr bool ShortEnough(const LookAlike* begin, const LookAlike* end) {
  for (const LookAlike* entry = begin; entry < end; ++entry) {
    if (entry->text.size() > sizeof CharacterBytes::bytes) return false;
  }
  return true;
}
static_assert(ShortEnough(std::begin(LookAlikes), std::end(LookAlikes)));

// Box drawing: the lines that run across become '-', those that run down '|', the
// diagonals '/', '\' and 'X', every corner and junction '+'.
constexpr char32_t BoxDrawingLookAlike(char32_t character) {
  constexpr char16_t across[] = {0x2500, 0x2501, 0x2504, 0x2505, 0x2508, 0x2509, 0x254C, 0x254D,
                                 0x2550, 0x2574, 0x2576, 0x2578, 0x257A, 0x257C, 0x257E};
  constexpr char16_t down[] = {0x2502, 0x2503, 0x2506, 0x2507, 0x250A, 0x250B, 0x254E, 0x254F,
                               0x2551, 0x2575, 0x2577, 0x2579, 0x257B, 0x257D, 0x257F};
  for (const char16_t c : across) {
    if (c == character) return '-';
  }
  for (const char16_t c : down) {
    if (c == character) return '|';
  }
  if (character == 0x2571) return '/';
  if (character == 0x2572) return '\\';
  if (character == 0x2573) return 'X';
  return '+';
}

constexpr std::u32string_view LookAlikeText(char32_t character) {
  constexpr std::u32string_view printable = U" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
  if (character >= 0x2500 && character <= 0x257F) {
    return printable.substr(BoxDrawingLookAlike(character) - ' ', 1);
  }
  if (character >= 0x2580 && character <= 0x259F) return U"#";  // blocks and shades
  if (character >= 0x2000 && character <= 0x200A) return U" ";  // spaces of every width
  const auto found = std::lower_bound(
      std::begin(LookAlikes), std::end(LookAlikes), character,
      [](const LookAlike& entry, char32_t wanted) { return entry.character < wanted; });
  if (found == std::end(LookAlikes) || found->character != character) return {};
  return found->text;
}

constexpr void AppendByte(CharacterBytes& out, char byte) { out.bytes[out.size++] = byte; }

constexpr CharacterBytes CharacterBytesOf(Charset to, char32_t character) {
  CharacterBytes out;
  out.kept = true;
  if (to == Charset::Utf8) {
    if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) character = Undefined;
    if (character < 0x80) {
      AppendByte(out, static_cast<char>(character));
    } else if (character < 0x800) {
      AppendByte(out, static_cast<char>(0xC0 | (character >> 6)));
      AppendByte(out, static_cast<char>(0x80 | (character & 0x3F)));
    } else if (character < 0x10000) {
      AppendByte(out, static_cast<char>(0xE0 | (character >> 12)));
      AppendByte(out, static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
      AppendByte(out, static_cast<char>(0x80 | (character & 0x3F)));
    } else {
      AppendByte(out, static_cast<char>(0xF0 | (character >> 18)));
      AppendByte(out, static_cast<char>(0x80 | ((character >> 12) & 0x3F)));
      AppendByte(out, static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
      AppendByte(out, static_cast<char>(0x80 | (character & 0x3F)));
    }
    return out;
  }
  unsigned char byte = '?';
  if (FindByte(to, character, byte)) {
    AppendByte(out, static_cast<char>(byte));
    return out;
  }
  out.kept = character == Undefined;
  const std::u32string_view lookAlike = LookAlikeText(character);
  if (lookAlike.empty()) {
    AppendByte(out, '?');
    return out;
  }
  for (const char32_t c : lookAlike) AppendByte(out, static_cast<char>(FindByte(to, c, byte) ? byte : '?'));
  return out;
}

constexpr std::size_t CharsetCount = static_cast<std::size_t>(Charset::Utf8) + 1;

template <Charset From, Charset To>
constexpr RecodingTable PairTable = [] {
  RecodingTable table;
  table.oneByteEach = true;
  table.keepsAll = true;
  for (int b = 0; b < 256; ++b) {
    const char32_t character = b < 0x80 ? static_cast<char32_t>(b) : UpperHalfOf(From)[b - 0x80];
    table.bytes[b] = CharacterBytesOf(To, character);
    table.oneByteEach = table.oneByteEach && table.bytes[b].size == 1;
    if (table.keepsAll && !table.bytes[b].kept) table.lowestLost = static_cast<unsigned char>(b);
    table.keepsAll = table.keepsAll && table.bytes[b].kept;
  }
  return table;
}();

// Every pair's table, by from * CharsetCount + to; UTF-8 as the source has none. Each table is
// a constant of its own, so that none of their evaluations runs into the compiler's limits.
template <std::size_t... Pair>
constexpr std::array<const RecodingTable*, sizeof...(Pair)> PairTablesOf(std::index_sequence<Pair...>) {
  return {&PairTable<static_cast<Charset>(Pair / CharsetCount), static_cast<Charset>(Pair % CharsetCount)>...};
}
constexpr auto PairTables = PairTablesOf(std::make_index_sequence<(CharsetCount - 1) * CharsetCount>{});

}  // namespace

char32_t CharacterOfByte(Charset charset, unsigned char byte) {
  return byte < 0x80 ? byte : UpperHalfOf(charset)[byte - 0x80];
}

bool ByteOfCharacter(Charset charset, char32_t character, unsigned char& byte) {
  return FindByte(charset, character, byte);
}

std::u32string_view LookAlikeOf(char32_t character) { return LookAlikeText(character); }

CharacterBytes CharacterBytesIn(Charset charset, char32_t character) { return CharacterBytesOf(charset, character); }

const RecodingTable& RecodingTableOf(Charset from, Charset to) {
  const std::size_t source = from == Charset::Utf8 ? static_cast<std::size_t>(Charset::Ascii) : static_cast<std::size_t>(from);
  return *PairTables[source * CharsetCount + static_cast<std::size_t>(to)];
}

}  // namespace drav

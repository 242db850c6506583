// Tests of the charsets: names of CHRS kludges and MIME, UTF-8 reading, stored text to each
// served charset, Unicode to CP866 for posting, and the Latin spelling of names.
#include "core/charsets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace drav {
namespace {

// The narrow literals of these tests are UTF-8, as the compiler reads the source.
std::string Bytes(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }

constexpr Charset SingleByte[] = {Charset::Ascii,  Charset::Cp866,  Charset::Koi8R,
                                  Charset::Win1251, Charset::Latin1, Charset::Iso8859_5};

TEST(Charsets, ChrsValuesNameTheirCharset) {
  const struct {
    const char* value;
    Charset charset;
  } cases[] = {
      {"CP866 2", Charset::Cp866},       {"IBMPC 2", Charset::Cp866},         {"+7_FIDO 2", Charset::Cp866},
      {"CP1251 2", Charset::Win1251},    {"KOI8-R 2", Charset::Koi8R},        {"LATIN-1 2", Charset::Latin1},
      {"ISO-8859-1 2", Charset::Latin1}, {"ISO-8859-5 3", Charset::Iso8859_5}, {"UTF-8 4", Charset::Utf8},
      {"ASCII 1", Charset::Ascii},       {" utf-8\t4", Charset::Utf8},        {"KOI8-R", Charset::Koi8R},
      {"KOI8-U 2", Charset::Cp866},      {"UTF-88 4", Charset::Cp866},        {"", Charset::Cp866},
  };
  for (const auto& c : cases) EXPECT_EQ(CharsetOfChrs(c.value), c.charset) << c.value;
  for (const Charset charset : SingleByte) EXPECT_EQ(CharsetOfChrs(ChrsValueOf(charset)), charset);
  EXPECT_EQ(ChrsValueOf(Charset::Cp866), "CP866 2");
  EXPECT_EQ(ChrsValueOf(Charset::Utf8), "UTF-8 4");
}

TEST(Charsets, MimeNamesNameTheirCharset) {
  const struct {
    const char* name;
    std::optional<Charset> charset;
  } cases[] = {
      {"us-ascii", Charset::Ascii},      {"UTF-8", Charset::Utf8},           {"koi8-r", Charset::Koi8R},
      {"Windows-1251", Charset::Win1251}, {"cp866", Charset::Cp866},         {"IBM866", Charset::Cp866},
      {"iso-8859-5", Charset::Iso8859_5}, {"ISO-8859-1", Charset::Latin1},   {"windows-1252", std::nullopt},
      {"", std::nullopt},                {"utf-8 ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CharsetOfMimeName(c.name), c.charset) << c.name;
  for (const Charset charset : SingleByte) EXPECT_EQ(CharsetOfMimeName(MimeNameOf(charset)), charset);
  EXPECT_EQ(CharsetOfMimeName(MimeNameOf(Charset::Utf8)), Charset::Utf8);
}

TEST(Charsets, IllFormedUtf8ReadsAsReplacementAndMovesOn) {
  const std::string r = "\uFFFD";
  const struct {
    std::string in, out;
  } cases[] = {
      {"a\xE2\x82\xAC" "b", "a€b"},
      {"\xF0\x9F\x98\x80", "\U0001F600"},
      {"\xC0\xAF", r + r},                    // overlong lead byte, stray continuation
      {"\xE0\x80\x80", r + r + r},            // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},            // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},    // beyond U+10FFFF
      {"\xE2\x82", r},                        // cut short at the end
      {"\xE2\x82" "a", r + "a"},              // cut short by ASCII
      {"\xF0\x9F\x98", r},
      {"\xFF\xFE", r + r},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf8(c.in, Charset::Utf8), c.out) << c.in;
    EXPECT_EQ(FromUtf8(c.in, Charset::Utf8), c.out) << c.in;
  }
}

// What each served charset sends for text stored in each charset a CHRS kludge can name.
TEST(Charsets, StoredTextInEveryServedCharset) {
  const struct {
    Charset stored;
    std::string bytes, koi, win, utf8;
  } cases[] = {
      {Charset::Cp866, Bytes({0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2, ' ', 0x8D, 0xAD}),
       Bytes({0xF0, 0xD2, 0xC9, 0xD7, 0xC5, 0xD4, ' ', 0xEE, 0xCE}),
       Bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, ' ', 0xCD, 0xED}), "Привет Нн"},
      {Charset::Cp866, Bytes({0xC9, 0xCD, 0xBB, 0xB3, 0xDB, 0xB0}), Bytes({0xA5, 0xA0, 0xA8, 0x81, 0x8D, 0x90}),
       "+-+|##", "╔═╗│█░"},
      {Charset::Cp866, Bytes({0xFC, 0xF2, 0xF4, 0xF6, 0xFD, 0xF9, 0xFB}), Bytes({'N', 0xE5, 'I', 0xF5, '?', 0x95, 0x96}),
       Bytes({0xB9, 0xAA, 0xAF, 0xA1, 0xA4, 0xB7, 'v'}), "№ЄЇЎ¤∙√"},
      {Charset::Koi8R, Bytes({0xF0, 0xD2, 0xC9, 0xD7, 0xC5, 0xD4, 0xB3, 0xBF}),
       Bytes({0xF0, 0xD2, 0xC9, 0xD7, 0xC5, 0xD4, 0xB3, 0xBF}), Bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, 0xA8, 0xA9}),
       "ПриветЁ©"},
      {Charset::Win1251, Bytes({0xAB, 0xCD, 0x88, 0x97, 0x85, 0xB9, 0xB3, 0x98, 0xBB}),
       "\"" + Bytes({0xEE}) + "EUR-...Ni?\"", Bytes({0xAB, 0xCD, 0x88, 0x97, 0x85, 0xB9, 0xB3, '?', 0xBB}),
       "«Н€—…№і\uFFFD»"},
      {Charset::Iso8859_5, Bytes({0xBF, 0xE0, 0xD8, 0xF0, 0xFD, 0xA1}), Bytes({0xF0, 0xD2, 0xC9, 'N', '?', 0xB3}),
       Bytes({0xCF, 0xF0, 0xE8, 0xB9, 0xA7, 0xA8}), "При№§Ё"},
      {Charset::Latin1, Bytes({'c', 'a', 'f', 0xE9, ' ', 0xC6, 0xA0, 0xAB}), "cafe AE" + Bytes({0x9A}) + "\"",
       Bytes({'c', 'a', 'f', 'e', ' ', 'A', 'E', 0xA0, 0xAB}), "café Æ\u00A0«"},
      {Charset::Utf8, "Привет “мир” 漢 ━ \xFF", Bytes({0xF0, 0xD2, 0xC9, 0xD7, 0xC5, 0xD4}) + " \"" +
       Bytes({0xCD, 0xC9, 0xD2}) + "\" ? - ?", Bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, ' ', 0x93, 0xEC, 0xE8, 0xF0, 0x94}) +
       " ? - ?", "Привет “мир” 漢 ━ \uFFFD"},
      {Charset::Ascii, "ab\x80", "ab?", "ab?", "ab\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Recode(c.bytes, c.stored, Charset::Koi8R), c.koi) << c.utf8;
    EXPECT_EQ(Recode(c.bytes, c.stored, Charset::Win1251), c.win) << c.utf8;
    EXPECT_EQ(Recode(c.bytes, c.stored, Charset::Utf8), c.utf8) << c.utf8;
    EXPECT_EQ(FromUtf8(ToUtf8(c.bytes, c.stored), Charset::Koi8R), c.koi) << c.utf8;
  }
}

// The pair tables give each byte as its character is written one by one, and the in-place
// and size-only forms agree with Recode wherever the 8-bit bytes stand in a text.
TEST(Charsets, RecodingByTableAgreesWithCharacterByCharacter) {
  constexpr Charset Every[] = {Charset::Ascii,  Charset::Cp866,     Charset::Koi8R, Charset::Win1251,
                               Charset::Latin1, Charset::Iso8859_5, Charset::Utf8};
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i % 7 == 0 ? 0x80 + (i * 13) % 128 : 'a' + i % 26);
  for (const Charset from : SingleByte) {
    for (const Charset to : Every) {
      SCOPED_TRACE(std::to_string(static_cast<int>(from)) + " to " + std::to_string(static_cast<int>(to)));
      const RecodingTable& table = RecodingTableOf(from, to);
      bool oneByteEach = true;
      bool keepsAll = true;
      for (int b = 0; b < 256; ++b) {
        std::string expected;
        const char32_t character = CharacterOfByte(from, static_cast<unsigned char>(b));
        AppendInCharset(expected, character, to);
        const CharacterBytes& out = table.bytes[b];
        ASSERT_EQ(std::string(out.bytes, out.size), expected) << b;
        oneByteEach = oneByteEach && expected.size() == 1;
        // Kept: the character itself, or U+FFFD, where the source had none.
        unsigned char own;
        const bool kept = to == Charset::Utf8 || character == 0xFFFD || ByteOfCharacter(to, character, own);
        EXPECT_EQ(out.kept, kept) << b;
        if (keepsAll && !kept) {
          EXPECT_EQ(table.lowestLost, b);
        }
        keepsAll = keepsAll && kept;
      }
      EXPECT_EQ(table.oneByteEach, oneByteEach);
      EXPECT_EQ(table.keepsAll, keepsAll);
      for (std::size_t start = 0; start < 20; ++start) {
        for (const std::size_t length : {0, 1, 7, 8, 9, 17, 250}) {
          const std::string piece = text.substr(start, length);
          std::string expected;
          for (const char c : piece) expected += Recode(std::string(1, c), from, to);
          EXPECT_EQ(Recode(piece, from, to), expected);
          std::string inPlace = piece;
          RecodeInPlace(inPlace, from, to);
          EXPECT_EQ(inPlace, expected);
          EXPECT_EQ(RecodedSize(piece, from, to), expected.size());
          bool whole = true;
          for (const char c : piece) whole = whole && table.bytes[static_cast<unsigned char>(c)].kept;
          const RecodedMeasure measure = MeasureRecoded(piece, from, to);
          EXPECT_EQ(measure.size, expected.size());
          EXPECT_EQ(measure.whole, whole);
          EXPECT_EQ(HoldsWhole(piece, from, to), whole);
        }
      }
    }
  }
  std::string utf8 = "Привет “мир” \xFF";
  RecodeInPlace(utf8, Charset::Utf8, Charset::Koi8R);
  EXPECT_EQ(utf8, Recode("Привет “мир” \xFF", Charset::Utf8, Charset::Koi8R));
  EXPECT_EQ(RecodedSize("Привет “мир” \xFF", Charset::Utf8, Charset::Koi8R), utf8.size());
}

// Whether a charset holds a text whole: every character its own, none a look-alike or "?";
// U+FFFD, which stands for no character, counts as held.
TEST(Charsets, TextsHeldWholeOrNot) {
  const struct {
    std::string text;
    Charset from, to;
    bool whole;
  } cases[] = {
      {"Привет, мир", Charset::Utf8, Charset::Koi8R, true},
      {"Grüße aus Köln", Charset::Utf8, Charset::Koi8R, false},
      {"Grüße aus Köln", Charset::Utf8, Charset::Latin1, true},
      {"№ 5", Charset::Utf8, Charset::Koi8R, false},
      {"№ 5", Charset::Utf8, Charset::Win1251, true},
      {"“мир”", Charset::Utf8, Charset::Win1251, true},
      {"“мир”", Charset::Utf8, Charset::Koi8R, false},
      {"\xFF ill-formed", Charset::Utf8, Charset::Koi8R, true},
      {"漢字", Charset::Utf8, Charset::Utf8, true},
      {"plain ASCII", Charset::Cp866, Charset::Ascii, true},
      {Bytes({0xAF, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2, 0xF0}), Charset::Cp866, Charset::Koi8R, true},  // привет Ё
      {std::string(40, 'a') + Bytes({0xFC}) + std::string(40, 'a'), Charset::Cp866, Charset::Koi8R, false},  // №
      {std::string(40, 'a') + Bytes({0xFC}), Charset::Cp866, Charset::Win1251, true},
      {Bytes({0xB0, 0xC4, 0xCD}), Charset::Cp866, Charset::Koi8R, true},     // ░─═
      {Bytes({0xB0, 0xC4, 0xCD}), Charset::Cp866, Charset::Win1251, false},  // box drawing as look-alikes
      {Bytes({0x98}), Charset::Win1251, Charset::Koi8R, true},               // no character there
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HoldsWhole(c.text, c.from, c.to), c.whole) << c.text;
    EXPECT_EQ(MeasureRecoded(c.text, c.from, c.to).whole, c.whole) << c.text;
  }
}

TEST(Charsets, EveryDefinedByteComesBackThroughUnicode) {
  for (const Charset charset : SingleByte) {
    for (int b = 0; b < 256; ++b) {
      const std::string byte(1, static_cast<char>(b));
      if (CharacterOfByte(charset, static_cast<unsigned char>(b)) == 0xFFFD) continue;
      EXPECT_EQ(FromUtf8(ToUtf8(byte, charset), charset), byte) << static_cast<int>(charset) << " " << b;
    }
  }
}

// No character is dropped: every one gives at least one byte in every charset, and its
// look-alike is written only when the charset lacks the character itself.
TEST(Charsets, NoCharacterIsDropped) {
  for (const Charset charset : SingleByte) {
    for (char32_t c = 1; c < 0x30000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      std::string out;
      AppendInCharset(out, c, charset);
      ASSERT_FALSE(out.empty()) << static_cast<int>(charset) << " " << static_cast<std::uint32_t>(c);
      unsigned char own;
      if (ByteOfCharacter(charset, c, own)) {
        EXPECT_EQ(out, std::string(1, static_cast<char>(own)));
      }
    }
  }
}

TEST(Charsets, PostedTextToFtnKeepsCapitalEnOffItsByte) {
  const struct {
    std::string utf8, oem;
  } cases[] = {
      {"Нина", Bytes({'H', 0xA8, 0xAD, 0xA0})},
      {"«Тест» — №1…", Bytes({'"', 0x92, 0xA5, 0xE1, 0xE2, '"', ' ', '-', ' ', 0xFC, '1', '.', '.', '.'})},
      {"€5 ‘x’ „y“", "EUR5 'x' \"y\""},
      {"Ґанок і ї", Bytes({0x83, 0xA0, 0xAD, 0xAE, 0xAA, ' ', 'i', ' ', 0xF5})},
      {"┏━┓ ╔═╗", Bytes({'+', '-', '+', ' ', 0xC9, 0xCD, 0xBB})},
      {"漢字 \xC3", "?? ?"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToFtnText(c.utf8), c.oem) << c.utf8;
  EXPECT_EQ(FromUtf8("Н", Charset::Cp866), Bytes({0x8D}));
}

TEST(Charsets, NamesSpelledForAddresses) {
  const struct {
    std::string name, local;
  } cases[] = {
      {"Иван Петров", "Ivan.Petrov"},
      {"Юрий Хрущёв", "Yuriy.Khrushchyov"},
      {"ЩУКИН Щукин Щ", "SHCHUKIN.Shchukin.Shch"},
      {"Подъячев Ильин", "Podyachev.Ilin"},
      {"Ґалина Їжак Євген", "Galina.Yizhak.Yevgen"},
      {"José Núñez", "Jose.Nunez"},
      {"A Reader", "A.Reader"},
      {"Lee 李", "Lee.?"},
      {"Ann\u00A0Lee \xFF", "Ann.Lee.?"},
  };
  for (const auto& c : cases) {
    const std::string local = AddressNameOf(c.name);
    EXPECT_EQ(local, c.local) << c.name;
    EXPECT_TRUE(IsAscii(local)) << c.name;
  }
}

}  // namespace
}  // namespace drav

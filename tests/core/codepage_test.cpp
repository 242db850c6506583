// Tests of the code page tables between CP866 and the served single-byte charsets: the
// letters and signs each shares, what stands in for the rest, the capital EN (a letter when
// read, "H" when posted), ASCII and NUL bytes, and texts of any length.
#include "core/code_page.h"

#include <gtest/gtest.h>

#include "core/charsets.h"

namespace drav {
namespace {

std::string Bytes(std::initializer_list<unsigned char> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::string AllBytes(int from, int to) {
  std::string text;
  for (int b = from; b <= to; ++b) text += static_cast<char>(b);
  return text;
}

// Posting: text in a served charset to CP866 as the bases store it.
std::string Posted(const std::string& bytes, Charset charset) { return ToFtnText(ToUtf8(bytes, charset)); }

TEST(CodePage, Cp866AndKoi8rShareTheLettersAndSigns) {
  const struct {
    unsigned char oem, koi;
  } cases[] = {
      {0x80, 0xE1}, {0xA0, 0xC1}, {0x9F, 0xF1}, {0xEF, 0xD1},  // А а Я я
      {0xF0, 0xB3}, {0xF1, 0xA3}, {0xAD, 0xCE}, {0xC4, 0x80},  // Ё ё н ─
      {0xDB, 0x8D}, {0xF8, 0x9C}, {0xFF, 0x9A}, {0xFE, 0x94},  // █ ° nbsp ■
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Recode(Bytes({c.oem}), Charset::Cp866, Charset::Koi8R), Bytes({c.koi})) << int(c.oem);
    EXPECT_EQ(Posted(Bytes({c.koi}), Charset::Koi8R), Bytes({c.oem})) << int(c.koi);
  }
}

// The eight CP866 characters KOI8-R lacks are served as what they look like, never as the
// KOI8-R signs that happen to have free codes.
TEST(CodePage, WhatKoi8rLacksIsServedAsALookAlike) {
  // Є є Ї ї Ў ў № ¤
  EXPECT_EQ(Recode(Bytes({0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xFC, 0xFD}), Charset::Cp866, Charset::Koi8R),
            Bytes({0xE5, 0xC5, 'I', 'i', 0xF5, 0xD5, 'N', '?'}));
}

TEST(CodePage, CapitalEnIsALetterWhenReadAndHWhenPosted) {
  EXPECT_EQ(Recode(Bytes({0x8D, 0xAD}), Charset::Cp866, Charset::Koi8R), Bytes({0xEE, 0xCE}));
  EXPECT_EQ(Recode(Bytes({0x8D, 0xAD}), Charset::Cp866, Charset::Win1251), Bytes({0xCD, 0xED}));
  EXPECT_EQ(Recode(Bytes({0x8D, 0xAD}), Charset::Cp866, Charset::Utf8), "Нн");
  EXPECT_EQ(Posted(Bytes({0xEE, 0xCE}), Charset::Koi8R), Bytes({0x48, 0xAD}));
  EXPECT_EQ(Posted(Bytes({0xCD, 0xED}), Charset::Win1251), Bytes({0x48, 0xAD}));
}

// Read and posted again, every CP866 byte that KOI8-R has comes back, the capital EN as "H".
TEST(CodePage, Koi8rRoundTripKeepsWhatBothHave) {
  const std::string all = AllBytes(0, 255);
  std::string expected = all;
  expected[0x8D] = 'H';
  for (const unsigned char lacking : {0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xFC, 0xFD}) {
    expected[lacking] = Posted(Recode(std::string(1, static_cast<char>(lacking)), Charset::Cp866, Charset::Koi8R),
                               Charset::Koi8R)[0];
  }
  EXPECT_EQ(Posted(Recode(all, Charset::Cp866, Charset::Koi8R), Charset::Koi8R), expected);
}

TEST(CodePage, Cp866AndWindows1251ShareTheLettersAndSigns) {
  const struct {
    unsigned char oem, win;
  } cases[] = {
      {0x80, 0xC0}, {0xAF, 0xEF}, {0xE0, 0xF0}, {0xEF, 0xFF},  // А п р я
      {0xF0, 0xA8}, {0xF1, 0xB8}, {0xF2, 0xAA}, {0xF3, 0xBA},  // Ё ё Є є
      {0xF4, 0xAF}, {0xF5, 0xBF}, {0xF6, 0xA1}, {0xF7, 0xA2},  // Ї ї Ў ў
      {0xF8, 0xB0}, {0xFA, 0xB7}, {0xFC, 0xB9}, {0xFD, 0xA4},  // ° · № ¤
      {0xFF, 0xA0},                                            // no-break space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Recode(Bytes({c.oem}), Charset::Cp866, Charset::Win1251), Bytes({c.win})) << int(c.oem);
    EXPECT_EQ(Posted(Bytes({c.win}), Charset::Win1251), Bytes({c.oem})) << int(c.win);
  }
}

TEST(CodePage, Windows1251LookAlikesAndUnmappedCharacters) {
  // ─ ═ │ ║ ┼ ╬ ┌ ╝ ░ ▓ █ ▀ ■
  EXPECT_EQ(Recode(Bytes({0xC4, 0xCD, 0xB3, 0xBA, 0xC5, 0xCE, 0xDA, 0xBC, 0xB0, 0xB2, 0xDB, 0xDF, 0xFE}),
                   Charset::Cp866, Charset::Win1251),
            "--||++++#####");
  // Ђ Ѓ ‚ ѓ „ … † ‡ € ‰ Љ ‹ Њ: Serbian and Macedonian letters CP866 lacks become "?", the
  // marks their look-alikes; 0x98 is no character at all.
  EXPECT_EQ(Posted(AllBytes(0x80, 0x8C), Charset::Win1251), "??,?\"...++EUR?" "?<?");
  EXPECT_EQ(Posted(Bytes({0x98}), Charset::Win1251), "?");
  // No box-drawing or block byte passes through as a Windows-1251 character.
  for (unsigned char c : Recode(AllBytes(0xB0, 0xDF), Charset::Cp866, Charset::Win1251)) EXPECT_LT(c, 0x80) << int(c);
}

TEST(CodePage, AsciiAndNulPassEveryTable) {
  const std::string ascii = AllBytes(0, 127);
  for (const Charset from : {Charset::Cp866, Charset::Koi8R, Charset::Win1251, Charset::Latin1, Charset::Iso8859_5}) {
    for (const Charset to : {Charset::Koi8R, Charset::Win1251, Charset::Utf8}) {
      EXPECT_EQ(Recode(ascii, from, to), ascii);
      EXPECT_TRUE(RecodingTableOf(from, to).bytes['\0'].size == 1);
    }
  }
  EXPECT_EQ(ToFtnText(ascii), ascii);
}

TEST(CodePage, LongLinesConvertWhole) {
  const std::string oem(1000, static_cast<char>(0x80));
  EXPECT_EQ(Recode(oem, Charset::Cp866, Charset::Win1251), std::string(1000, static_cast<char>(0xC0)));
  EXPECT_EQ(Posted(std::string(1000, static_cast<char>(0xC0)), Charset::Win1251), oem);
}

}  // namespace
}  // namespace drav

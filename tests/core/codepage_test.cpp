// Tests of the code page conversions: the KOI8-R pair with its eight special positions,
// the Windows-1251 pair with look-alikes and '?', the capital EN rule and the NUL cut.
#include "core/code_page.h"

#include <gtest/gtest.h>

#include "core/settings.h"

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

TEST(CodePage, KoiPairMapsLettersAndTheEightSpecials) {
  const struct {
    unsigned char oem, koi;
  } cases[] = {
      {0x80, 0xE1}, {0xA0, 0xC1}, {0x9F, 0xF1}, {0xEF, 0xD1},  // А а Я я
      {0xF0, 0xB3}, {0xF1, 0xA3}, {0xAD, 0xCE}, {0xC4, 0x80},  // Ё ё н ─
      {0xDB, 0x8D}, {0xF8, 0x9C}, {0xFF, 0x9A}, {0xFE, 0x94},  // █ ° nbsp ■
      {0xF2, 0x99}, {0xF3, 0x98}, {0xF4, 0x93}, {0xF5, 0x9B},  // the eight KOI8-R lacks
      {0xF6, 0x9F}, {0xF7, 0x97}, {0xFC, 0xBF}, {0xFD, 0x9D},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OemToKoi(Bytes({c.oem})), Bytes({c.koi})) << int(c.oem);
    EXPECT_EQ(KoiToOem(Bytes({c.koi})), Bytes({c.oem})) << int(c.koi);
  }
}

TEST(CodePage, CapitalEnBecomesLatinH) {
  EXPECT_EQ(OemToKoi(Bytes({0x8D, 0xAD})), Bytes({0x48, 0xCE}));
  EXPECT_EQ(KoiToOem(Bytes({0xEE, 0xCE})), Bytes({0x48, 0xAD}));
  EXPECT_EQ(WinToOem(Bytes({0xCD, 0xED})), Bytes({0x48, 0xAD}));
  EXPECT_EQ(OemToWin(Bytes({0x8D, 0xAD})), Bytes({0xCD, 0xED}));
}

TEST(CodePage, KoiRoundTripKeepsEveryByteButCapitalEn) {
  const std::string all = AllBytes(0, 255);
  std::string expected = all;
  expected[0x8D] = 'H';
  EXPECT_EQ(KoiToOem(OemToKoi(all)), expected);
}

TEST(CodePage, WinPairMapsSharedCharacters) {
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
    EXPECT_EQ(OemToWin(Bytes({c.oem})), Bytes({c.win})) << int(c.oem);
    EXPECT_EQ(WinToOem(Bytes({c.win})), Bytes({c.oem})) << int(c.win);
  }
}

TEST(CodePage, WinLookAlikesAndUnmappedCharacters) {
  // ─ ═ │ ║ ┼ ╬ ┌ ╝ ░ ▓ █ ▀ ■
  EXPECT_EQ(OemToWin(Bytes({0xC4, 0xCD, 0xB3, 0xBA, 0xC5, 0xCE, 0xDA, 0xBC, 0xB0, 0xB2, 0xDB,
                            0xDF, 0xFE})),
            "--||++++#####");
  for (unsigned char c : {0x80, 0x85, 0x8D, 0x96, 0x98, 0x99, 0xA9, 0xAB, 0xB2, 0xBE}) {
    EXPECT_EQ(WinToOem(Bytes({c})), "?") << int(c);
  }
  // No box-drawing or block byte passes through as a Windows-1251 character.
  for (unsigned char c : OemToWin(AllBytes(0xB0, 0xDF))) EXPECT_LT(c, 0x80) << int(c);
}

TEST(CodePage, AsciiPassesAllFour) {
  const std::string ascii = AllBytes(1, 127);
  EXPECT_EQ(OemToKoi(ascii), ascii);
  EXPECT_EQ(KoiToOem(ascii), ascii);
  EXPECT_EQ(OemToWin(ascii), ascii);
  EXPECT_EQ(WinToOem(ascii), ascii);
}

TEST(CodePage, NulKeepsKoiLengthAndCutsWin) {
  const std::string line("ab\0cd", 5);
  EXPECT_EQ(OemToKoi(line), line);
  EXPECT_EQ(KoiToOem(line), line);
  EXPECT_EQ(OemToWin(line), "ab");
  EXPECT_EQ(WinToOem(line), "ab");
  EXPECT_EQ(OemToWin(std::string(1, '\0')), "");
}

TEST(CodePage, LongLinesConvertWhole) {
  const std::string oem(1000, static_cast<char>(0x80));
  EXPECT_EQ(OemToWin(oem), std::string(1000, static_cast<char>(0xC0)));
  EXPECT_EQ(WinToOem(std::string(1000, static_cast<char>(0xC0))), oem);
}

// Runs of ASCII are passed over eight bytes at a time: whatever falls where in a text, it is
// converted as every byte on its own would be.
TEST(CodePage, EveryByteConvertsAsOnItsOwnWhereverItStands) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i % 7 == 0 ? 0x80 + i % 128 : 'a' + i % 26);
  for (const ArticleEncoding encoding : {ArticleEncoding::Koi8R, ArticleEncoding::Win1251}) {
    for (std::size_t from = 0; from < 20; ++from) {
      for (const std::size_t length : {0, 7, 8, 9, 250}) {
        const std::string piece = text.substr(from, length);
        std::string expected;
        for (const char c : piece) expected += ReadingConversion(std::string(1, c), encoding);
        EXPECT_EQ(ReadingConversion(piece, encoding), expected) << from << " " << length;
        std::string inPlace = piece;
        ReadingConversionInPlace(inPlace, encoding);
        EXPECT_EQ(inPlace, expected) << from << " " << length;
      }
    }
  }
}

TEST(CodePage, EncodingSelectsThePair) {
  const std::string oem = Bytes({0x80, 0xF2});
  EXPECT_EQ(ReadingConversion(oem, ArticleEncoding::Koi8R), OemToKoi(oem));
  EXPECT_EQ(PostingConversion(OemToKoi(oem), ArticleEncoding::Koi8R), oem);
  EXPECT_EQ(ReadingConversion(oem, ArticleEncoding::Win1251), OemToWin(oem));
  EXPECT_EQ(PostingConversion(OemToWin(oem), ArticleEncoding::Win1251), oem);
}

}  // namespace
}  // namespace drav

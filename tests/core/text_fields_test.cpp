// Tests of the text tools: fields over separator sets, trimming, padding, the bounded
// replacing, fixed-width numbers and the shared case and integer helpers.
#include "core/text_fields.h"

#include <gtest/gtest.h>

namespace drav {
namespace {

const CharSet TabAndBlank("\t ");

TEST(TextFields, FieldsSkipRunsOfSeparators) {
  const std::string text = "  a\t\tb  ";
  EXPECT_EQ(FieldCount(text, TabAndBlank), 2);
  EXPECT_EQ(ExtractField(1, text, TabAndBlank), "a");
  EXPECT_EQ(ExtractField(2, text, TabAndBlank), "b");
  EXPECT_EQ(ExtractField(3, text, TabAndBlank), "");
  EXPECT_EQ(ExtractField(0, text, TabAndBlank), "");
  EXPECT_EQ(ExtractField(-1, text, TabAndBlank), "");

  const CharSet semicolon(";");
  EXPECT_EQ(FieldCount(";;", semicolon), 0);
  EXPECT_EQ(FieldCount("", semicolon), 0);
  EXPECT_EQ(ExtractField(1, "x;;y", semicolon), "x");
  EXPECT_EQ(ExtractField(2, "x;;y", semicolon), "y");
  EXPECT_EQ(FieldPosition(2, "ab cd", CharSet(" ")), 4);
  EXPECT_EQ(FieldPosition(3, "ab cd", CharSet(" ")), 0);
  EXPECT_EQ(FieldPosition(0, "ab cd", CharSet(" ")), 0);
}

TEST(TextFields, AnyByteCanSeparate) {
  const CharSet high(std::string("\xff\0", 2));
  const std::string text("a\xff" "b\0c", 5);
  EXPECT_EQ(FieldCount(text, high), 3);
  EXPECT_EQ(ExtractField(3, text, high), "c");
}

TEST(TextFields, ReplaceAllIsBoundedAndSeesItsOwnInsertions) {
  std::string name = "John Smith";
  ReplaceAll(name, " ", ".");
  EXPECT_EQ(name, "John.Smith");

  std::string blanks(300, ' ');
  ReplaceAll(blanks, " ", ".");
  EXPECT_EQ(blanks, std::string(255, '.') + std::string(45, ' '));

  std::string growing = "a";
  ReplaceAll(growing, "a", "aa");
  EXPECT_EQ(growing, std::string(256, 'a'));

  std::string untouched = "abc";
  ReplaceAll(untouched, "", "x");
  EXPECT_EQ(untouched, "abc");
  ReplaceAll(untouched, "b", "");
  EXPECT_EQ(untouched, "ac");
}

TEST(TextFields, PaddingAndRepeats) {
  EXPECT_EQ(PadRight("ECHO", 6), "ECHO  ");
  EXPECT_EQ(PadRight("LONGER", 4), "LONGER");
  EXPECT_EQ(PadRight("", 0), "");
  EXPECT_EQ(Spaces(3), "   ");
  EXPECT_EQ(Spaces(0), "");
  EXPECT_EQ(Spaces(-2), "");
  EXPECT_EQ(RepeatChar('-', 4), "----");
  EXPECT_EQ(RepeatChar('-', -1), "");
}

TEST(TextFields, ZeroPadKeepsTheSignInPlace) {
  const struct {
    std::int32_t value;
    int width;
    const char* text;
  } cases[] = {
      {7, 2, "07"},   {123, 2, "123"}, {0, 4, "0000"},
      {-5, 4, "00-5"}, {5, 0, "5"},     {INT32_MIN, 2, "-2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(ZeroPad(c.value, c.width), c.text) << c.value;
}

TEST(TextFields, TrimToDigitsKeepsTheMiddle) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"(1:234/5.0)", "1:234/5.0"}, {"abc", ""}, {"", ""}, {"x7y", "7"}, {"12", "12"},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    TrimToDigits(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(TextFields, SharedHelpers) {
  EXPECT_EQ(TrimControls("\r\n\t abc def \x01\x20"), "abc def");
  EXPECT_EQ(TrimControls("\x7f" "a\x7f"), "\x7f" "a\x7f");
  EXPECT_EQ(UpperAscii("group.Name-\xe0z"), "GROUP.NAME-\xe0Z");
  EXPECT_EQ(LowerAscii("GROUP.Name-\xc0Z"), "group.name-\xc0z");
}

TEST(TextFields, ReadIntegerReadsWholeTextsOnly) {
  const struct {
    const char* text;
    bool ok;
    std::int32_t value;
  } cases[] = {
      {"119", true, 119},          {"  -12", true, -12},       {"+5", true, 5},
      {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},    {"", false, 0},             {"  ", false, 0},
      {"12 ", false, 0},           {"1x", false, 0},           {"+-1", false, 0},
      {"-", false, 0},             {"0x10", false, 0},
  };
  for (const auto& c : cases) {
    std::int32_t value = -777;
    EXPECT_EQ(ReadInteger(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : -777) << c.text;
  }
}

}  // namespace
}  // namespace drav

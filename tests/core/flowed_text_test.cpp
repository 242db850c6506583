// Tests of serving long lines as format=flowed text: where lines break, which lines stay
// fixed (short ones, FTN quotes, one long word), stuffing, and that a reader joining the
// lines as RFC 3676 says gets the stored line back.
#include "core/flowed_text.h"

#include <gtest/gtest.h>

#include "core/charsets.h"
#include "core/mime_text.h"

namespace drav {
namespace {

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

LineList Flowed(const std::string& line, Charset charset, bool& flowed) {
  std::vector<FlowedPiece> pieces;
  flowed = FlowedPieces(line, charset, pieces);
  LineList lines;
  AppendFlowedLines(lines, line, pieces);
  return lines;
}

// The narrow literals of these tests are UTF-8, as the compiler reads the source.
TEST(FlowedText, LongLinesBreakAndTheRestStaysFixed) {
  const std::string fifteen = Repeat("abcd ", 15);  // 75 characters
  const std::string cyrillicWords = Repeat("слово ", 14);  // 84 characters, 168 bytes
  const struct {
    const char* name;
    std::string line;
    Charset charset;
    bool flowed;
    LineList wire;
  } cases[] = {
      {"short", "Hello, world", Charset::Koi8R, false, {"Hello, world"}},
      {"empty", "", Charset::Koi8R, false, {""}},
      {"78 characters and trailing blanks", Repeat("x", 78) + "   ", Charset::Koi8R, false, {Repeat("x", 78)}},
      {"79 characters", Repeat("abcd ", 15) + "abcd", Charset::Koi8R, true, {fifteen, "abcd"}},
      {"a paragraph", Repeat("abcd ", 20) + "  ", Charset::Win1251, true, {fifteen, "abcd abcd abcd abcd abcd"}},
      {"two paragraphs' worth", Repeat("abcd ", 31), Charset::Koi8R, true,
       {fifteen, fifteen, "abcd"}},
      {"blanks at a break stay", Repeat("abcd ", 13) + "abcd   efgh " + Repeat("ijkl ", 3), Charset::Koi8R, true,
       {Repeat("abcd ", 13) + "abcd   ", "efgh ijkl ijkl ijkl"}},
      {"blanks past the width go with the word before", Repeat("abcd ", 14) + "abcd   efgh " + Repeat("ijkl ", 3),
       Charset::Koi8R, true, {Repeat("abcd ", 14), "abcd   efgh ijkl ijkl ijkl"}},
      {"one long word", Repeat("y", 100), Charset::Koi8R, false, {Repeat("y", 100)}},
      {"a long word after the first", "a " + Repeat("z", 90) + " b", Charset::Koi8R, true,
       {"a ", Repeat("z", 90) + " ", "b"}},
      {"FTN quote", " IP> " + Repeat("abcd ", 20), Charset::Koi8R, false, {"  IP> " + Repeat("abcd ", 19) + "abcd"}},
      {"FTN quote without initials", ">> " + Repeat("abcd ", 20), Charset::Koi8R, false,
       {">> " + Repeat("abcd ", 19) + "abcd"}},
      {"leading blank", " " + Repeat("abcd ", 20), Charset::Koi8R, true,
       {"  " + Repeat("abcd ", 15), Repeat("abcd ", 4) + "abcd"}},
      {"From and > at a piece's start", "From " + Repeat("abcd ", 14) + "> " + Repeat("efgh ", 3), Charset::Koi8R, true,
       {" From " + Repeat("abcd ", 14), " > efgh efgh efgh"}},
      {"signature separator", "-- ", Charset::Koi8R, false, {"-- "}},
      {"From on a short line", "From here", Charset::Koi8R, false, {" From here"}},
      {"UTF-8 counted in characters: 77", Repeat("слово ", 12) + "слово", Charset::Utf8, false,
       {Repeat("слово ", 12) + "слово"}},
      {"UTF-8 counted in characters: 83", cyrillicWords, Charset::Utf8, true,
       {Repeat("слово ", 12), "слово слово"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool flowed = false;
    const LineList wire = Flowed(c.line, c.charset, flowed);
    EXPECT_EQ(flowed, c.flowed);
    EXPECT_EQ(wire, c.wire);
    // A reader joins the lines back into the line, blanks at its end aside.
    std::string line = c.line;
    if (line != "-- ") line.erase(line.find_last_not_of(' ') + 1);
    EXPECT_EQ(RunToEnd(JoinFlowedLines(wire, false)), LineList{line});
  }
}

}  // namespace
}  // namespace drav

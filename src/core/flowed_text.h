// Body lines served as RFC 3676 format=flowed text: a long FTN paragraph line broken at its
// blanks into lines that a reader joins and wraps again, every other line kept fixed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_page.h"

namespace drav {

// A line of this many characters or fewer (trailing blanks aside) is never flowed; a flowed
// one is broken into lines of at most FlowedWidth characters.
inline constexpr std::size_t LongestFixedLine = 78;
inline constexpr std::size_t FlowedWidth = 76;

// True for an FTN quote (" XX> text", ">> text"): a ">" after at most ten blanks and letters,
// the quoted author's initials, at the start of the line.
bool IsFtnQuote(std::string_view line);

// One line of a flowed body: a part of the line it was made from, and whether it goes out
// with a blank in front (space-stuffed), since a reader takes one away.
struct FlowedPiece {
  std::size_t start = 0;
  std::size_t length = 0;
  bool stuffed = false;
};

// Makes pieces the lines a text line (in the charset: single-byte or UTF-8) becomes in a
// flowed body, in order, and gives true when the line is flowed. A line of more than
// LongestFixedLine characters that is no quote and has a blank between words breaks after
// the blanks of the last word that fits FlowedWidth (a longer word stays whole): each piece
// but the last ends with those blanks, the last without its trailing blanks, so that joining
// them gives the line back. Any other line is one piece without its trailing blanks (the
// signature line "-- " aside). A piece that begins with a blank or "From ", or a flowed
// one that begins with ">", is stuffed.
bool FlowedPieces(std::string_view line, Charset charset, std::vector<FlowedPiece>& pieces);

// Appends the lines of the pieces of a line as they go out, stuffing blank included.
void AppendFlowedLines(std::vector<std::string>& lines, std::string_view line, const std::vector<FlowedPiece>& pieces);

}  // namespace drav

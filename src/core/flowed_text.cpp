// Long text lines broken for format=flowed bodies at their blanks, FTN quotes told apart,
// and the stuffing blank a flowed line needs when it begins with a blank, "From " or ">".
#include "core/flowed_text.h"

namespace drav {

namespace {

constexpr std::size_t MostInitials = 10;

bool IsLetterByte(unsigned char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c >= 0x80; }

// True for a byte that begins a character: every byte of a single-byte charset, and every
// byte of UTF-8 but the continuation ones.
bool BeginsCharacter(unsigned char c, bool utf8) { return !utf8 || (c & 0xC0) != 0x80; }

std::size_t CharacterCount(std::string_view text, bool utf8) {
  if (!utf8) return text.size();
  std::size_t count = 0;
  for (const char c : text) count += BeginsCharacter(static_cast<unsigned char>(c), true) ? 1 : 0;
  return count;
}

std::size_t WithoutTrailingBlanks(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') --end;
  return end;
}

bool NeedsStuffing(std::string_view piece, bool flowed) {
  if (piece.empty()) return false;
  return piece.front() == ' ' || piece.starts_with("From ") || (flowed && piece.front() == '>');
}

}  // namespace

bool IsFtnQuote(std::string_view line) {
  for (std::size_t i = 0; i < line.size() && i <= MostInitials; ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == '>') return true;
    if (c != ' ' && !IsLetterByte(c)) return false;
  }
  return false;
}

bool FlowedPieces(std::string_view line, Charset charset, std::vector<FlowedPiece>& pieces) {
  pieces.clear();
  const bool utf8 = charset == Charset::Utf8;
  const std::size_t end = line == "-- " ? line.size() : WithoutTrailingBlanks(line);
  const std::string_view text = line.substr(0, end);
  if (CharacterCount(text, utf8) <= LongestFixedLine || IsFtnQuote(text)) {
    pieces.push_back({0, end, NeedsStuffing(text, false)});
    return false;
  }
  std::size_t start = 0;
  while (start < end) {
    // The break: the start of the last word that fits, else of the first word after the
    // piece's first one; a piece holds a word before it breaks.
    std::size_t fits = 0, characters = 0;
    std::size_t next = end;
    bool wordSeen = false;
    for (std::size_t i = start; i < end; ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      if (c != ' ' && wordSeen && line[i - 1] == ' ') {
        if (characters > FlowedWidth) {
          next = fits != 0 ? fits : i;
          break;
        }
        fits = i;
      }
      wordSeen = wordSeen || c != ' ';
      if (BeginsCharacter(c, utf8)) ++characters;
    }
    if (next == end && characters > FlowedWidth && fits != 0) next = fits;
    pieces.push_back({start, next - start, NeedsStuffing(line.substr(start, next - start), true)});
    start = next;
  }
  return pieces.size() > 1;
}

void AppendFlowedLines(std::vector<std::string>& lines, std::string_view line, const std::vector<FlowedPiece>& pieces) {
  for (const FlowedPiece& piece : pieces) {
    std::string& out = lines.emplace_back();
    out.reserve(piece.length + 1);
    if (piece.stuffed) out += ' ';
    out.append(line.substr(piece.start, piece.length));
  }
}

}  // namespace drav

// Fuzzes the charset and MIME decoders over arbitrary bytes read as a posted article: every
// head field's encoded words, the text by its MIME head, and every charset both ways; the
// decoded values encoded again must be ASCII, in words of at most 75 characters, and decode back.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "core/charsets.h"
#include "core/encoded_words.h"
#include "core/line_list.h"
#include "core/mime_text.h"

using namespace drav;

namespace {

constexpr Charset AllCharsets[] = {Charset::Ascii,  Charset::Cp866,     Charset::Koi8R, Charset::Win1251,
                                   Charset::Latin1, Charset::Iso8859_5, Charset::Utf8};

void CheckHeadValue(const std::string& utf8, Charset charset, WordEncoding encoding, HeaderPart part) {
  const std::string head = EncodeHeaderValue(utf8, charset, encoding, part);
  if (IsAscii(utf8)) {
    if (head != utf8) std::abort();
    return;
  }
  if (!IsAscii(head)) std::abort();
  for (std::size_t start = 0; start < head.size();) {
    const std::size_t end = std::min(head.find_first_of(" \t\r\n", start), head.size());
    if (head.compare(start, 2, "=?") == 0 && end - start > 75) std::abort();
    start = end + 1;
  }
  // What comes back is the value after one trip through the charset: what a head can carry.
  if (DecodeHeaderValue(head, Charset::Utf8).text != ToUtf8(FromUtf8(utf8, charset), charset)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Charset raw = size > 0 ? AllCharsets[data[0] % std::size(AllCharsets)] : Charset::Utf8;

  LineList lines;
  for (std::size_t start = 0; start <= bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  std::size_t headEnd = 0;
  while (headEnd < lines.size() && !lines[headEnd].empty()) ++headEnd;
  const LineList fields = RunToEnd(UnfoldHeader(std::span<const std::string>(lines).first(headEnd)));
  const std::span<const std::string> body = std::span<const std::string>(lines).subspan(std::min(headEnd + 1, lines.size()));
  for (const std::string& field : fields) {
    const DecodedHeader decoded = DecodeHeaderValue(field, raw);
    CheckHeadValue(decoded.text, Charset::Koi8R, WordEncoding::B, HeaderPart::Text);
    CheckHeadValue(decoded.text, Charset::Utf8, WordEncoding::Q, HeaderPart::Phrase);
    AddressNameOf(decoded.text);
  }
  const PostedText posted = RunToEnd(ReadPostedText(fields, body, raw));
  for (const std::string& line : posted.lines) ToFtnText(line);
  RunToEnd(JoinFlowedLines(body, true));

  for (const Charset from : AllCharsets) {
    const std::string utf8 = ToUtf8(bytes, from);
    for (const Charset to : AllCharsets) {
      if (Recode(bytes, from, to) != FromUtf8(utf8, to)) std::abort();
    }
  }
  CharsetOfChrs(bytes);
  ParseContentType(bytes);
  return 0;
}

// Fuzzes stored message text to text lines over arbitrary bytes, and the lines carried from
// each charset a CHRS kludge can name into each served charset, the size announced for each
// checked against the text made.
#include <cstdint>
#include <iterator>
#include <string>

#include "core/charsets.h"
#include "msgbase/message_text.h"

using namespace drav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LineList lines;
  MessageTextToLines(reinterpret_cast<const char*>(data), size, lines);
  TextChrsOf(lines);
  constexpr Charset stored[] = {Charset::Ascii,  Charset::Cp866,     Charset::Koi8R, Charset::Win1251,
                                Charset::Latin1, Charset::Iso8859_5, Charset::Utf8};
  const Charset from = stored[size % std::size(stored)];
  for (const Charset to : {Charset::Koi8R, Charset::Win1251, Charset::Utf8}) {
    for (std::string line : lines) {
      const std::size_t announced = RecodedSize(line, from, to);
      RecodeInPlace(line, from, to);
      if (line.size() != announced) __builtin_trap();
    }
  }
  return 0;
}

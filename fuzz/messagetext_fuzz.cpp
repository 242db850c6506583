// Fuzzes stored message text to text lines over arbitrary bytes, and the lines carried from
// each charset a CHRS kludge can name into each served charset, the size announced for each
// checked against the text made; and what is told of the lines without making them checked
// against the lines made.
#include <cstdint>
#include <iterator>
#include <string>

#include "core/charsets.h"
#include "msgbase/message_text.h"

using namespace drav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LineList lines;
  MessageTextToLines(reinterpret_cast<const char*>(data), size, lines);
  for (const bool keepToLastOrigin : {false, true}) {
    LineList kept = lines;
    for (std::size_t n = kept.size(); keepToLastOrigin && n > 0; --n) {
      if (kept[n - 1].find(" * Origin:") != std::string::npos) {
        kept.resize(n);
        break;
      }
    }
    const StoredTextLines told = TellStoredTextLines(reinterpret_cast<const char*>(data), size, keepToLastOrigin);
    if (told.count != kept.size() || told.chrs != TextChrsOf(kept)) __builtin_trap();
  }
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

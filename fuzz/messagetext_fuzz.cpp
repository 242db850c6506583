// Fuzzes stored message text to text lines over arbitrary bytes, and the lines' conversion
// to both article code pages.
#include <cstdint>
#include <string>

#include "core/code_page.h"
#include "msgbase/message_text.h"
#include "core/settings.h"

using namespace drav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LineList lines;
  MessageTextToLines(reinterpret_cast<const char*>(data), size, lines);
  for (const ArticleEncoding encoding : {ArticleEncoding::Koi8R, ArticleEncoding::Win1251}) {
    for (std::string line : lines) ReadingConversionInPlace(line, encoding);
  }
  return 0;
}

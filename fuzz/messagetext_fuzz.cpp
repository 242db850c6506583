// Fuzzes stored message text to article lines over arbitrary bytes, in both code pages.
#include <cstdint>

#include "bases/MessageText.h"
#include "util/Settings.h"

using namespace drav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  NNServ slot;
  const char* text = reinterpret_cast<const char*>(data);
  Settings.Encoding = ArticleEncoding::Koi8R;
  MessageTextToLines(slot, text, size);
  Settings.Encoding = ArticleEncoding::Win1251;
  MessageTextToLines(slot, text, size);
  return 0;
}

// Fuzzes the walk of JAM subfields over arbitrary bytes, in both article code pages.
#include <cstdint>

#include "bases/MessageText.h"
#include "util/Settings.h"

using namespace drav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  NNServ slot;
  Settings.Encoding = ArticleEncoding::Koi8R;
  ParseJamSubfields(slot, data, size);
  Settings.Encoding = ArticleEncoding::Win1251;
  ParseJamSubfields(slot, data, size);
  return 0;
}

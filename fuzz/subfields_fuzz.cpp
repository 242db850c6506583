// Fuzzes the walk of JAM subfields over arbitrary bytes.
#include <cstdint>

#include "msgbase/message_text.h"

using namespace drav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  StoredMessage message;
  ParseJamSubfields(data, size, message);
  return 0;
}

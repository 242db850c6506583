// Fuzzes the JAM reader: the input is a .jhr, a .jdx and a .jdt file (see FuzzFiles.h); the
// count, the index look-up and both reads run on the article numbers the base claims (the
// first 256 and the last ones).
#include <cstdint>

#include "bases/Jam.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/FuzzFiles.h"
#include "util/Settings.h"

using namespace drav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fixtures::TempDir dir;
  static const std::string base = dir.File("base");
  const std::vector<std::string> files = fixtures::SplitFuzzInput(data, size, 3);
  fixtures::WriteWholeFile(base + ".jhr", files[0]);
  fixtures::WriteWholeFile(base + ".jdx", files[1]);
  fixtures::WriteWholeFile(base + ".jdt", files[2]);
  Settings.Encoding = size % 2 == 0 ? ArticleEncoding::Koi8R : ArticleEncoding::Win1251;
  NNServ slot;
  slot.Group = "FUZZ";
  slot.BasePath = base;
  const std::int32_t count = JamMsgCount(slot, "fuzz");
  if (JamLastNo(slot, "FUZZ") != count) __builtin_trap();
  for (const std::int32_t n : fixtures::ArticleNumbers(count)) {
    const std::int64_t offset = JamHeaderOffset(slot, n);
    ReadJamHeader(slot, offset);
    ReadJamMessage(slot, offset);
  }
  (void)JamDateWritten(slot);
  (void)JamReplyTo(slot);
  return 0;
}

// Fuzzes the JAM reader: the input is a .jhr, a .jdx and a .jdt file (see FuzzFiles.h); the
// count, the index look-up, both reads and the article composed from them in a served
// charset (its size as overview gives it checked) run on the article numbers the base claims
// (the first 256 and the last ones); then the Message-ID index of the base, whose every
// Message-ID must lead back to an article no later than its own.
#include <cstdint>

#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/FuzzArticles.h"
#include "tools/fixtures/FuzzFiles.h"

using namespace drav;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fixtures::TempDir dir;
  static const std::string path = dir.File("base");
  const std::vector<std::string> files = fixtures::SplitFuzzInput(data, size, 3);
  fixtures::WriteWholeFile(path + ".jhr", files[0]);
  fixtures::WriteWholeFile(path + ".jdx", files[1]);
  fixtures::WriteWholeFile(path + ".jdt", files[2]);
  fixtures::ServeAndIndexFuzzedBase(path, 'J', size);
  return 0;
}

// Fuzzes the stored message directory reader: the input is three N.msg files (see
// FuzzFiles.h), written as 1.msg, 2.msg and 5.msg beside entries that must never be read (a
// subdirectory, a link to a device, a named pipe, names that are no message numbers); the
// listing, all reads and the article composed from them in a served charset (its size as
// overview gives it checked) run on every number up to the last; then the Message-ID index
// of the directory, whose every Message-ID must lead back to an article no later than its own.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/FuzzArticles.h"
#include "tools/fixtures/FuzzFiles.h"

using namespace drav;

namespace {

// The directory with the entries the reader must leave alone, made once.
std::string MakeDirectory(const fixtures::TempDir& dir) {
  const std::string path = dir.File("netmail");
  fixtures::MakeDirectories(path + "/3.msg");
  ::symlink("/dev/zero", (path + "/4.msg").c_str());
  ::mkfifo((path + "/6.msg").c_str(), 0600);
  for (const char* name : {"0.msg", "7.msg.bak", "x.msg", "99999999999.msg", "8.txt"})
    fixtures::WriteWholeFile(path + "/" + name, std::string(300, 'x'));
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fixtures::TempDir dir;
  static const std::string path = MakeDirectory(dir);
  const std::vector<std::string> files = fixtures::SplitFuzzInput(data, size, 3);
  fixtures::WriteWholeFile(path + "/1.msg", files[0]);
  fixtures::WriteWholeFile(path + "/2.msg", files[1]);
  fixtures::WriteWholeFile(path + "/5.msg", files[2]);
  // The last article is the highest number of a file that can hold a message.
  const std::int32_t last = files[2].size() >= 190 ? 5 : files[1].size() >= 190 ? 2 : files[0].size() >= 190 ? 1 : 0;
  if (fixtures::ServeAndIndexFuzzedBase(path, 'M', size) != last) __builtin_trap();
  return 0;
}

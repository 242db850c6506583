// Tests of byte files read in blocks, as a command reads the base files it holds open: the
// reads give exactly what the file holds, wherever they fall, and the size is the file's.
#include <gtest/gtest.h>

#include <random>

#include "tools/fixtures/FixtureFiles.h"
#include "core/files.h"

namespace drav {
namespace {

std::string ReadAt(ByteFile& file, std::uint64_t offset, std::size_t count) {
  std::string out(count, '\0');
  out.resize(ReadBytesAt(file, offset, out.data(), count));
  return out;
}

TEST(BlockReads, GiveWhatTheFileHolds) {
  fixtures::TempDir dir;
  const std::string name = dir.File("base.jdt");
  std::mt19937 random(7);
  std::string bytes(3 * LargestReadBlock + 123, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  ASSERT_TRUE(fixtures::WriteWholeFile(name, bytes));
  const std::uint64_t size = bytes.size();
  // A walk on through the file with returns to its head, reads across the ends of blocks,
  // reads larger than a block, and reads at and past the end of the file.
  const struct {
    std::uint64_t offset;
    std::size_t count;
  } reads[] = {{12, 4},
               {1024, 76},
               {1100, 4000},
               {12, 4},
               {5100, LargestReadBlock},
               {5000, 10},
               {LargestReadBlock, LargestReadBlock / 2},
               {LargestReadBlock - 10, 40},
               {2 * LargestReadBlock, 4096},
               {12, 4},
               {size - 10, 100},
               {size, 10},
               {size + 5, 10},
               {0, static_cast<std::size_t>(size) + 1000},
               {size - 1, 1},
               {1, 0}};
  ByteFile file;
  ASSERT_TRUE(OpenSharedRead(file, name));
  ReadInBlocks(file);
  EXPECT_EQ(ByteFileSize(file), static_cast<std::int64_t>(size));
  for (const auto& r : reads) {
    const std::string expected = r.offset < size ? bytes.substr(r.offset, r.count) : std::string();
    EXPECT_EQ(ReadAt(file, r.offset, r.count), expected) << r.offset << " " << r.count;
  }
  // Every stretch of the file, in small steps as a command walks its messages, each step
  // after a look at the head as the count of a base is read before every message.
  for (std::uint64_t at = 0; at < size; at += 777) {
    ASSERT_EQ(ReadAt(file, 12, 4), bytes.substr(12, 4));
    ASSERT_EQ(ReadAt(file, at, 300), bytes.substr(at, 300)) << at;
  }
  // Closed and opened again, the file is read as it is now.
  CloseByteFile(file);
  ASSERT_TRUE(fixtures::WriteWholeFile(name, "rewritten"));
  ASSERT_TRUE(OpenSharedRead(file, name));
  ReadInBlocks(file);
  EXPECT_EQ(ByteFileSize(file), 9);
  EXPECT_EQ(ReadAt(file, 0, 100), "rewritten");
}

}  // namespace
}  // namespace drav

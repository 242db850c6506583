// Tests of the file helpers: the trailing separator, the four opening behaviours, why a file
// cannot be read, and line and block reads on real files in a temporary directory.
#include "core/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace drav {
namespace {

namespace fs = std::filesystem;

class FileHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("drav_fileop32_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const char* name) const { return (dir_ / name).string(); }
  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string Contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_;
};

TEST(AddTrailingSeparator, AppendsTheSeparatorOnce) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""}, {"/var/in", "/var/in/"}, {"/var/in/", "/var/in/"}, {"D:\\IN\\", "D:\\IN\\"},
      {"D:\\IN", "D:\\IN/"},
  };
  for (const auto& c : cases) {
    std::string path = c.in;
    AddTrailingSeparator(path);
    EXPECT_EQ(path, c.out) << c.in;
    EXPECT_EQ(WithTrailingSeparator(c.in), c.out) << c.in;
  }
}

TEST(ExpandFullPath, ExpandsAgainstTheCurrentDirectory) {
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(ExpandFullPath(""), "");
  EXPECT_EQ(ExpandFullPath("areas.bbs"), cwd + "/areas.bbs");
  EXPECT_EQ(ExpandFullPath("./"), cwd + "/");
  EXPECT_EQ(ExpandFullPath("in/../out/./x"), cwd + "/out/x");
  EXPECT_EQ(ExpandFullPath("/var//spool/../in/"), "/var/in/");
}

TEST_F(FileHelpers, AppendNeverCreatesAndWritesAtTheEnd) {
  TextFile file;
  EXPECT_FALSE(OpenTextAppend(file, Path("flag")));
  EXPECT_FALSE(fs::exists(Path("flag")));
  EXPECT_EQ(file.handle, nullptr);

  ASSERT_TRUE(OpenTextWrite(file, Path("flag")));
  EXPECT_TRUE(WriteTextLine(file, "one"));
  EXPECT_TRUE(CloseTextFile(file));
  ASSERT_TRUE(OpenTextAppend(file, Path("flag")));
  EXPECT_TRUE(WriteTextLine(file, "two"));
  EXPECT_TRUE(CloseTextFile(file));
  EXPECT_EQ(Contents(Path("flag")), "one\r\ntwo\r\n");

  ASSERT_TRUE(OpenTextWrite(file, Path("flag")));
  EXPECT_TRUE(CloseTextFile(file));
  EXPECT_EQ(Contents(Path("flag")), "");
}

TEST_F(FileHelpers, OpensFailOnMissingFilesAndBadNames) {
  TextFile text;
  ByteFile bytes;
  EXPECT_FALSE(OpenTextRead(text, Path("missing")));
  EXPECT_FALSE(OpenSharedRead(bytes, Path("missing")));
  EXPECT_FALSE(OpenTextWrite(text, Path("no/such/dir/file")));
  EXPECT_FALSE(FileExists(Path("missing")));
  EXPECT_FALSE(FileExists(dir_.string()));
  EXPECT_FALSE(FileExists(""));
  Write(Path("here"), "x");
  EXPECT_TRUE(FileExists(Path("here")));
}

TEST_F(FileHelpers, UnreadableReasonGivesTheSystemsWords) {
  Write(Path("empty"), "");
  Write(Path("text"), "AREA\r\n");
  fs::create_directories(Path("directory"));
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {Path("text"), ""},
      {Path("empty"), ""},
      {Path("missing"), "No such file or directory"},
      {Path("directory"), "Is a directory"},
      {"", "No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnreadableReason(c.name), c.reason) << c.name;
}

TEST_F(FileHelpers, ReadsLinesEndingInLfOrCrLf) {
  Write(Path("areas.bbs"), "first\r\nsecond\n\r\nbare\rcr\nlast");
  TextFile file;
  ASSERT_TRUE(OpenTextRead(file, Path("areas.bbs")));
  std::vector<std::string> lines;
  for (std::string line; ReadTextLine(file, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "", "bare\rcr", "last"}));
  EXPECT_TRUE(CloseTextFile(file));
}

TEST_F(FileHelpers, ReadsBlocksAtOffsets) {
  Write(Path("base.sqd"), std::string("0123456789", 10));
  ByteFile file;
  ASSERT_TRUE(OpenSharedRead(file, Path("base.sqd")));
  EXPECT_EQ(ByteFileSize(file), 10);
  char buffer[8] = {};
  EXPECT_EQ(ReadBytesAt(file, 3, buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "3456");
  EXPECT_EQ(ReadBytesAt(file, 8, buffer, 8), 2u);
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_EQ(ReadBytesAt(file, 10, buffer, 8), 0u);
  EXPECT_EQ(ReadBytesAt(file, UINT64_MAX, buffer, 8), 0u);
  EXPECT_EQ(ReadBytesAt(file, 0, buffer, 1), 1u);
  EXPECT_EQ(buffer[0], '0');
  CloseByteFile(file);
  EXPECT_EQ(ByteFileSize(file), -1);
  EXPECT_EQ(ReadBytesAt(file, 0, buffer, 1), 0u);
}

// A reading settles what a stamp shows once it began beyond the step of the file system's
// clock: two seconds for times in whole seconds, a fifth of one for finer times.
TEST(StampSettledAt, WaitsOutTheStepOfTheFileSystemsClock) {
  constexpr std::int64_t second = 1'000'000'000;
  struct Case {
    std::int64_t modifiedNs;
    std::int64_t readAfterNs;
    bool settled;
  };
  const Case cases[] = {
      {100 * second, second, false},
      {100 * second, 2 * second + 1, true},
      {100 * second + 4'000'000, 150'000'000, false},
      {100 * second + 4'000'000, 200'000'001, true},
  };
  for (const Case& c : cases) {
    FileStamp stamp;
    stamp.modifiedNs = c.modifiedNs;
    EXPECT_EQ(StampSettledAt(stamp, c.modifiedNs + c.readAfterNs), c.settled) << c.modifiedNs << " " << c.readAfterNs;
  }
}

}  // namespace
}  // namespace drav

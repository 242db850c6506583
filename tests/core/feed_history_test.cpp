// The feed history in real files of a temporary directory: kept across a restart with the peer
// each article came from, forgotten after its days by a clock of the test's own, a torn last
// line and damaged lines passed over, and the file rewritten whole when it holds lines to drop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "nntp/feed_history.h"

namespace drav {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::int64_t Day = 86400;
constexpr std::int64_t Start = 1800000000;  // the test's clock, in seconds since 1970

class FeedHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "drav-history-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir = name;
    path = (dir / FeedHistoryFile).string();
  }
  void TearDown() override { fs::remove_all(dir); }

  // The history as a service started at that time reads it.
  FeedHistory Restarted(std::int64_t now, int days = 14) {
    FeedHistory history;
    std::string problem;
    history.Use(path, days, now, problem);
    EXPECT_EQ(problem, "");
    return history;
  }
  std::string FileText() {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteFileText(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  fs::path dir;
  std::string path;
};

TEST_F(FeedHistoryTest, KeepsWhatWasTakenAndFromWhomAcrossARestart) {
  FeedHistory history = Restarted(Start);
  EXPECT_FALSE(fs::exists(path));  // nothing taken, nothing written
  std::string failure;
  ASSERT_TRUE(history.Record("<a@inn.example>", "192.0.2.1", Start, failure)) << failure;
  ASSERT_TRUE(history.Record("<b@inn.example>", "2001:db8::1", Start + 5, failure)) << failure;
  EXPECT_EQ(FileText(), std::to_string(Start) + "\t192.0.2.1\t<a@inn.example>\n" + std::to_string(Start + 5) +
                            "\t2001:db8::1\t<b@inn.example>\n");
  const FeedHistory after = Restarted(Start + 10);
  EXPECT_EQ(after.size(), 2u);
  EXPECT_TRUE(after.Has("<a@inn.example>"));
  EXPECT_FALSE(after.Has("<c@inn.example>"));
  EXPECT_TRUE(after.CameFrom("<a@inn.example>", "192.0.2.1"));
  EXPECT_FALSE(after.CameFrom("<a@inn.example>", "2001:db8::1"));
  EXPECT_TRUE(after.CameFrom("<b@inn.example>", "2001:db8::1"));
  EXPECT_FALSE(after.CameFrom("<c@inn.example>", "192.0.2.1"));
}

TEST_F(FeedHistoryTest, ForgetsAfterItsDays) {
  FeedHistory history = Restarted(Start);
  std::string failure;
  history.Record("<old@inn.example>", "192.0.2.1", Start, failure);
  history.Record("<new@inn.example>", "192.0.2.1", Start + 10 * Day, failure);
  // Running on: the old one is forgotten a second after its fourteen days.
  history.Expire(Start + 14 * Day);
  EXPECT_TRUE(history.Has("<old@inn.example>"));
  history.Expire(Start + 14 * Day + 1);
  EXPECT_FALSE(history.Has("<old@inn.example>"));
  EXPECT_TRUE(history.Has("<new@inn.example>"));
  // Restarted later, the file drops what it forgot; with fewer days, more goes.
  EXPECT_EQ(Restarted(Start + 14 * Day + 1).size(), 1u);
  EXPECT_EQ(FileText(), std::to_string(Start + 10 * Day) + "\t192.0.2.1\t<new@inn.example>\n");
  EXPECT_EQ(Restarted(Start + 12 * Day, 1).size(), 0u);
  EXPECT_EQ(FileText(), "");
}

TEST_F(FeedHistoryTest, ATornLastLineIsPassedOverAndTheFileMadeWhole) {
  const std::string whole = std::to_string(Start) + "\t192.0.2.1\t<a@inn.example>\n";
  WriteFileText(whole + std::to_string(Start) + "\t192.0.2.1\t<b@inn.exa");
  FeedHistory history = Restarted(Start + 1);
  EXPECT_EQ(history.size(), 1u);
  EXPECT_EQ(FileText(), whole);
  std::string failure;
  ASSERT_TRUE(history.Record("<b@inn.example>", "192.0.2.1", Start + 2, failure));
  const FeedHistory after = Restarted(Start + 3);
  EXPECT_TRUE(after.Has("<a@inn.example>"));
  EXPECT_TRUE(after.Has("<b@inn.example>"));
  EXPECT_FALSE(fs::exists(path + ".tmp"));
}

TEST(FeedHistoryLines, OnlyWholeValidLinesCount) {
  struct LineCase {
    std::string text;
    std::size_t entries;
  };
  const LineCase cases[] = {
      {"1\t192.0.2.1\t<a@b>\n", 1},
      {"1\t192.0.2.1\t<a@b>\r\n", 1},
      {"1\t192.0.2.1\t<a@b>", 0},     // torn: no line end
      {"x1\t192.0.2.1\t<a@b>\n", 0},  // no time
      {"\t192.0.2.1\t<a@b>\n", 0},
      {"99999999999999999999\tp\t<a@b>\n", 0},  // a time past what is kept
      {"1\t\t<a@b>\n", 0},                      // no peer
      {"1\tpeer with blanks\t<a@b>\n", 0},
      {"1\t192.0.2.1\t<no-at>\n", 0},  // no valid Message-ID
      {"1\t192.0.2.1\t<a@b> trailing\n", 0},
      {"1\t192.0.2.1\n", 0},
      {"\n\n\n", 0},
      {"1\t192.0.2.1\t<a@b>\n\0\xff\n2\tp\t<c@d>\n"s, 2},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseFeedHistory(c.text).size(), c.entries);
  }
  const FeedHistoryEntry entry{"<a@b>", 1234, "::1"};
  const std::vector<FeedHistoryEntry> back = ParseFeedHistory(FeedHistoryLine(entry) + "\n");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].messageId, entry.messageId);
  EXPECT_EQ(back[0].takenAt, entry.takenAt);
  EXPECT_EQ(back[0].peer, entry.peer);
}

TEST_F(FeedHistoryTest, AFileThatCannotBeReadIsAnEmptyHistoryAndSaysWhy) {
  fs::create_directory(path);  // a directory in the file's place
  FeedHistory history;
  std::string problem;
  history.Use(path, 14, Start, problem);
  EXPECT_NE(problem, "");
  EXPECT_EQ(history.size(), 0u);
  std::string failure;
  EXPECT_FALSE(history.Record("<a@b>", "192.0.2.1", Start, failure));
  EXPECT_NE(failure.find(path), std::string::npos) << failure;
  EXPECT_TRUE(history.Has("<a@b>"));  // held for this run all the same
}

// A long run forgets most of what it wrote: the file is rewritten as it goes, so it never
// grows much beyond what is kept.
TEST_F(FeedHistoryTest, TheFileStaysNearWhatIsKept) {
  FeedHistory history = Restarted(Start, 1);
  std::string failure;
  for (int i = 0; i < 5000; ++i) {
    ASSERT_TRUE(history.Record("<" + std::to_string(i) + "@inn.example>", "192.0.2.1", Start + i * 60, failure));
  }
  const std::size_t kept = history.size();
  EXPECT_EQ(kept, 1441u);  // a day of minutes, both ends in
  std::size_t lines = 0;
  for (const char c : FileText()) lines += c == '\n';
  EXPECT_LE(lines, 2 * kept + 256 + 1);
  EXPECT_EQ(Restarted(Start + 4999 * 60, 1).size(), kept);
}

}  // namespace
}  // namespace drav

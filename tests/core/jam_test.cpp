// Tests of the JAM reader against bases made by the fixture writer: counts, index look-ups,
// the stored header, subfields, text and damaged files.
#include "bases/Jam.h"

#include <gtest/gtest.h>

#include <cstring>

#include "bases/AreaList.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/JamWriter.h"
#include "tools/fixtures/SquishWriter.h"
#include "util/Settings.h"

namespace drav {
namespace {

using namespace fixtures;

FixtureMessage Message(const std::string& subject) {
  FixtureMessage m;
  m.From = "\x88\xA2\xA0\xAD";  // a CP866 name
  m.To = "All";
  m.Subject = subject;
  m.FromAddr = "2:5020/1.7";
  m.ToAddr = "2:5020/2";
  m.MsgId = "2:5020/1.7 abcdef01";
  m.ReplyAddr = "someone@example.org";
  m.Date = 1012562370;
  m.Body = {"Line one", "\x8D\xAD", "--- test"};
  m.Origin = "Test (2:5020/1.7)";
  m.SeenBy = {"5020/1"};
  m.Path = {"5020/1"};
  return m;
}

class JamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("Jam");
    slot_.Group = "JAM";
    slot_.BasePath = path_;
  }
  void TearDown() override {
    Settings = SettingsRecord();
    AreaList.clear();
    AreaKinds.clear();
  }
  void Write(const std::vector<FixtureMessage>& messages) { ASSERT_TRUE(WriteJamBase(path_, messages, &layout_)); }
  std::string Jhr() const { return path_ + ".jhr"; }
  std::uint64_t Header(int n, std::uint64_t field) const { return layout_.HeaderOffsets[n - 1] + field; }
  void Read(int n) { ReadJamMessage(slot_, JamHeaderOffset(slot_, n)); }

  TempDir dir_;
  std::string path_;
  JamLayout layout_;
  NNServ slot_;
};

// The index is read in blocks while the files are open: look-ups across block bounds, in
// either direction, and past the end give what each record holds.
TEST_F(JamTest, IndexLookUpsAcrossReadAheadBlocks) {
  constexpr int count = 1200;  // more records than two blocks hold
  Write(std::vector<FixtureMessage>(count, Message("many")));
  ASSERT_TRUE(PatchU32(path_ + ".jdx", 8 * 700 + 4, 0xFFFFFFFFu));
  std::vector<int> order;
  for (int n = 1; n <= count + 1; ++n) order.push_back(n);
  for (int n = count; n >= 0; n -= 7) order.push_back(n);
  for (int n : order) {
    SCOPED_TRACE(n);
    const std::int64_t expected = n < 1 || n > count || n == 701 ? std::int64_t{-1} : std::int64_t{layout_.HeaderOffsets[n - 1]};
    EXPECT_EQ(JamHeaderOffset(slot_, n), expected);
  }
}

TEST_F(JamTest, CountsAndLastNumberAgreeAndSquishAreasHaveNone) {
  Write({Message("a"), Message("b")});
  ASSERT_TRUE(WriteSquishBase(dir_.File("Sq"), {Message("s")}));
  AreaList = {"JAM\t" + path_, "SQ\t" + dir_.File("Sq")};
  AreaKinds = {"J", "S"};
  slot_.Group.clear();
  EXPECT_EQ(JamMsgCount(slot_, "jam"), 2);
  EXPECT_EQ(JamLastNo(slot_, "jam"), 2);
  EXPECT_EQ(slot_.FirstNo, 1);
  slot_.FirstNo = 0;
  EXPECT_EQ(JamMsgCount(slot_, "SQ"), -1);
  EXPECT_EQ(JamLastNo(slot_, "SQ"), -1);
  EXPECT_EQ(JamMsgCount(slot_, "NOSUCH"), -1);
  EXPECT_EQ(slot_.FirstNo, 0);
}

TEST_F(JamTest, ArticleNumbersFollowTheIndexUpToTheCount) {
  std::vector<FixtureMessage> seven;
  for (int n = 1; n <= 7; ++n) seven.push_back(Message("m" + std::to_string(n)));
  Write(seven);
  ASSERT_TRUE(PatchU32(Jhr(), 12, 5));  // ActiveMsgs 5, seven index records
  EXPECT_EQ(JamMsgCount(slot_, "JAM"), 5);
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(JamHeaderOffset(slot_, n), layout_.HeaderOffsets[n - 1]);
  for (int n : {0, 6, 7}) EXPECT_EQ(JamHeaderOffset(slot_, n), -1) << n;
  ASSERT_TRUE(PatchU32(Jhr(), 12, 0xDEADBEEFu));  // a garbage count: the index's seven
  EXPECT_EQ(JamMsgCount(slot_, "JAM"), 7);
  EXPECT_EQ(JamHeaderOffset(slot_, 7), layout_.HeaderOffsets[6]);
  EXPECT_EQ(JamHeaderOffset(slot_, 8), -1);
}

TEST_F(JamTest, DeletedIndexRecordMeansNoMessage) {
  Write({Message("a"), Message("b")});
  ASSERT_TRUE(PatchU32(path_ + ".jdx", 8 + 4, 0xFFFFFFFFu));
  EXPECT_EQ(JamHeaderOffset(slot_, 2), -1);
  Read(1);
  slot_.Text = {"kept"};
  Read(2);
  EXPECT_EQ(slot_.MsgSubject, "a");
  EXPECT_EQ(slot_.Text, LineList{"kept"});
}

TEST_F(JamTest, HeaderReadKeepsTheHeaderAndFillsTheFields) {
  FixtureMessage reply = Message("Re: a");
  reply.ReplyTo = 1;
  Write({Message("a"), reply});
  slot_.Text = {"kept"};
  ReadJamHeader(slot_, JamHeaderOffset(slot_, 2));
  const std::string jhr = ReadWholeFile(Jhr());
  EXPECT_EQ(0, std::memcmp(slot_.JamHeader.data(), jhr.data() + layout_.HeaderOffsets[1], JamHeaderSize));
  EXPECT_EQ(JamDateWritten(slot_), 1012562370u);
  EXPECT_EQ(JamReplyTo(slot_), 1u);
  EXPECT_EQ(slot_.MsgFrom, "\xE9\xD7\xC1\xCE");
  EXPECT_EQ(slot_.MsgTo, "All");
  EXPECT_EQ(slot_.MsgSubject, "Re: a");
  EXPECT_EQ(slot_.MsgFromAddr, "2:5020/1.7");
  EXPECT_EQ(slot_.MsgToAddr, "2:5020/2");
  EXPECT_EQ(slot_.MsgId, "2:5020/1.7 abcdef01");
  EXPECT_EQ(slot_.MsgReplyAddr, "someone@example.org");
  EXPECT_EQ(slot_.Text, LineList{"kept"});
}

TEST_F(JamTest, MessageReadGivesTheTextInBothCodePages) {
  Write({Message("a")});
  Read(1);
  EXPECT_EQ(slot_.Text, (LineList{"Line one", "H\xCE", "--- test", " * Origin: Test (2:5020/1.7)"}));
  Settings.Encoding = ArticleEncoding::Win1251;
  Read(1);
  EXPECT_EQ(slot_.Text[1], "\xCD\xED");
  EXPECT_EQ(slot_.MsgFrom, "\xC8\xE2\xE0\xED");
}

TEST_F(JamTest, EmptySubfieldsAndEmptyText) {
  Write({Message("a")});
  ASSERT_TRUE(PatchU32(Jhr(), Header(1, 8), 0));   // SubfieldLen
  ASSERT_TRUE(PatchU32(Jhr(), Header(1, 64), 0));  // TxtLen
  slot_.MsgSubject = slot_.MsgReplyAddr = "old";
  Read(1);
  EXPECT_EQ(slot_.MsgSubject, "");
  EXPECT_EQ(slot_.MsgReplyAddr, "");
  EXPECT_EQ(slot_.MsgFrom, "");
  EXPECT_TRUE(slot_.Text.empty());
}

TEST_F(JamTest, MissingTextFileLeavesFieldsAndText) {
  Write({Message("a")});
  std::remove((path_ + ".jdt").c_str());
  slot_.MsgSubject = "old";
  slot_.Text = {"old"};
  Read(1);
  EXPECT_EQ(JamDateWritten(slot_), 1012562370u);
  EXPECT_EQ(slot_.MsgSubject, "old");
  EXPECT_EQ(slot_.Text, LineList{"old"});
}

TEST_F(JamTest, DamagedLengthsAreCutToTheFiles) {
  Write({Message("a"), Message("b")});
  // SubfieldLen of the last header far past the end: the subfields the file holds.
  ASSERT_TRUE(PatchU32(Jhr(), Header(2, 8), 0xFFFFFFF0u));
  // TxtLen far past the end of the text file: the text up to its end.
  ASSERT_TRUE(PatchU32(Jhr(), Header(2, 64), 0xFFFFFFF0u));
  Read(2);
  EXPECT_EQ(slot_.MsgSubject, "b");
  EXPECT_EQ(slot_.Text.back(), " * Origin: Test (2:5020/1.7)");
  // TxtOffset past the end of the text file: no text.
  ASSERT_TRUE(PatchU32(Jhr(), Header(2, 60), 0xFFFFFFF0u));
  Read(2);
  EXPECT_TRUE(slot_.Text.empty());
  // A header cut by the end of the file, or past it, is absent.
  slot_.MsgSubject = "previous";
  ASSERT_TRUE(TruncateFile(Jhr(), layout_.HeaderOffsets[1] + 40));
  Read(2);
  ReadJamHeader(slot_, 0xFFFFFFF0ll);
  EXPECT_EQ(slot_.MsgSubject, "previous");
}

TEST(JamCrc, IsTheCrc32WithoutTheFinalInversionOverLowerCase) {
  EXPECT_EQ(JamCrc("123456789"), 0x340BC6D9u);
  EXPECT_EQ(JamCrc("All"), JamCrc("all"));
}

}  // namespace
}  // namespace drav

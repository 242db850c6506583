// Tests of the Squish reader against bases made by the fixture writer: counts, index
// look-ups, header fields, text with the origin-line trimming, dates and damaged files.
#include "bases/Squish.h"

#include <gtest/gtest.h>

#include "bases/AreaList.h"
#include "bases/BaseRecords.h"
#include "fido/DateTime.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/SquishWriter.h"
#include "util/Settings.h"

namespace drav {
namespace {

using namespace fixtures;

FixtureMessage Message(const std::string& subject) {
  FixtureMessage m;
  m.From = "Ivan Petrov";
  m.To = "All";
  m.Subject = subject;
  m.FromAddr = "1:2/3.4";
  m.MsgId = "1:2/3.4 1a2b3c4d";
  m.Pid = "DRAV-test";
  m.Body = {"Hello.", "", "--- test"};
  m.Origin = "Test node (1:2/3.4)";
  m.SeenBy = {"2/3 5"};
  m.Path = {"2/3"};
  return m;
}

class SquishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("Area");
    slot_.Group = "AREA";
    slot_.BasePath = path_;
  }
  void TearDown() override {
    Settings = SettingsRecord();
    AreaList.clear();
    AreaKinds.clear();
  }
  void Write(const std::vector<FixtureMessage>& messages) { ASSERT_TRUE(WriteSquishBase(path_, messages, &layout_)); }
  std::string Sqd() const { return path_ + ".sqd"; }
  // Offset of a field of message n's XMSG in the .sqd file.
  std::uint64_t Xmsg(int n, std::uint64_t field) const { return layout_.FrameOffsets[n - 1] + 28 + field; }
  void Read(int n) { ReadSquishMessage(slot_, SquishFrameOffset(slot_, n)); }

  TempDir dir_;
  std::string path_;
  SquishLayout layout_;
  NNServ slot_;
};

TEST_F(SquishTest, CountAndArticleNumbersFollowTheIndex) {
  Write({Message("one"), Message("two"), Message("three")});
  slot_.FirstNo = 0;
  EXPECT_EQ(SquishMsgCount(slot_, "area"), 3);
  EXPECT_EQ(slot_.FirstNo, 1);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(SquishFrameOffset(slot_, n), layout_.FrameOffsets[n - 1]);
  EXPECT_EQ(SquishFrameOffset(slot_, 0), -1);
  EXPECT_EQ(SquishFrameOffset(slot_, 4), -1);
}

TEST_F(SquishTest, CountOfOtherTagsComesFromTheAreaList) {
  Write({Message("one")});
  AreaList = {"OTHER\t" + path_};
  AreaKinds = {"S"};
  slot_.Group.clear();
  slot_.FirstNo = 0;
  EXPECT_EQ(SquishMsgCount(slot_, "NOSUCH"), -1);
  EXPECT_EQ(slot_.FirstNo, 0);
  EXPECT_EQ(SquishMsgCount(slot_, "other"), 1);
  EXPECT_EQ(slot_.FirstNo, 1);
  AreaList = {"OTHER\t" + dir_.File("missing")};
  EXPECT_EQ(SquishMsgCount(slot_, "OTHER"), -1);
}

TEST_F(SquishTest, CountIsCutToTheIndexRecords) {
  Write({Message("one"), Message("two"), Message("three")});
  ASSERT_TRUE(PatchU32(Sqd(), 4, 1000));  // num_msg far above the three index records
  EXPECT_EQ(SquishMsgCount(slot_, "AREA"), 3);
  ASSERT_TRUE(PatchU32(Sqd(), 4, 2));  // fewer than the index holds: the header's count
  EXPECT_EQ(SquishMsgCount(slot_, "AREA"), 2);
  EXPECT_EQ(SquishFrameOffset(slot_, 3), -1);
  ASSERT_TRUE(PatchU32(Sqd(), 4, 3));
  ASSERT_TRUE(TruncateFile(path_ + ".sqi", 12 * 2 + 5));  // two whole records and a cut one
  EXPECT_EQ(SquishMsgCount(slot_, "AREA"), 2);
  EXPECT_EQ(SquishFrameOffset(slot_, 3), -1);
  std::remove((path_ + ".sqi").c_str());
  // The files stay open for one command; the next command opens them anew.
  CloseBaseFiles(slot_);
  EXPECT_EQ(SquishMsgCount(slot_, "AREA"), 0);
  EXPECT_EQ(SquishFrameOffset(slot_, 1), -1);
}

TEST_F(SquishTest, HeaderReadFillsTheFieldsAndClearsTheJamOnes) {
  Write({Message("Hello \x8D")});
  slot_.MsgToAddr = slot_.MsgRfcReplyTo = slot_.MsgReplyAddr = "from a JAM message";
  slot_.Text = {"kept"};
  ReadSquishHeader(slot_, SquishFrameOffset(slot_, 1));
  EXPECT_EQ(slot_.MsgFrom, "Ivan Petrov");
  EXPECT_EQ(slot_.MsgTo, "All");
  EXPECT_EQ(slot_.MsgSubject, "Hello H");
  EXPECT_EQ(slot_.MsgFromAddr, "1:2/3.4");
  EXPECT_EQ(slot_.MsgId, "1:2/3.4 1a2b3c4d");
  EXPECT_EQ(slot_.MsgToAddr, "");
  EXPECT_EQ(slot_.MsgRfcReplyTo, "");
  EXPECT_EQ(slot_.MsgReplyAddr, "");
  EXPECT_EQ(slot_.Text, LineList{"kept"});
}

TEST_F(SquishTest, NamesOfFullWidthAndKludgeVariants) {
  FixtureMessage full = Message("s");
  full.From = std::string(36, 'F');
  full.To = "Short";
  full.Subject = std::string(72, 'S');
  FixtureMessage noMsgId = Message("s");
  noMsgId.MsgId.clear();
  FixtureMessage lastKludge = Message("s");
  lastKludge.MsgId.clear();
  lastKludge.Kludges = {"MSGID: 2:5020/1"};  // the last kludge, right before the NUL
  Write({full, noMsgId, lastKludge});
  Read(1);
  EXPECT_EQ(slot_.MsgFrom, std::string(36, 'F'));
  EXPECT_EQ(slot_.MsgTo, "Short");
  EXPECT_EQ(slot_.MsgSubject, std::string(72, 'S'));
  Read(2);
  EXPECT_EQ(slot_.MsgFromAddr, "");
  EXPECT_EQ(slot_.MsgId, "");
  Read(3);
  EXPECT_EQ(slot_.MsgFromAddr, "2:5020/1");
  EXPECT_EQ(slot_.MsgId, "2:5020/1");
}

TEST_F(SquishTest, TextEndsAtTheOriginLine) {
  FixtureMessage noOrigin = Message("s");
  noOrigin.Origin.clear();
  Write({Message("s"), noOrigin});
  Read(1);
  EXPECT_EQ(slot_.Text, (LineList{"Hello.", "", "--- test", " * Origin: Test node (1:2/3.4)"}));
  Read(2);
  EXPECT_EQ(slot_.Text, (LineList{"Hello.", "", "--- test", "SEEN-BY: 2/3 5", "\x01PATH: 2/3"}));
}

TEST_F(SquishTest, TextInWindows1251) {
  FixtureMessage m = Message("\x8D\xAD");
  m.Body = {"\xAD\xE0"};
  Write({m});
  Settings.Encoding = ArticleEncoding::Win1251;
  Read(1);
  EXPECT_EQ(slot_.MsgSubject, "\xCD\xED");
  EXPECT_EQ(slot_.Text.front(), "\xED\xF0");
}

TEST_F(SquishTest, DosDatesGiveLocalDatesAndBadFieldsAreClamped) {
  const struct {
    std::uint16_t date, time;
    DateTimeParts parts;
  } cases[] = {
      {0x2C21, 0x5A6F, {2002, 1, 1, 11, 19, 30}},
      {0x2C00, 0x0000, {2002, 1, 1, 0, 0, 0}},               // month 0 and day 0
      {0x2DBF, 0xFFFF, {2002, 12, 31, 23, 59, 59}},          // month 13, day 31, 31:63:62
      {0x285E, 0x001E, {2000, 2, 29, 0, 0, 59}},             // 30 February of a leap year, seconds 60
      {0x2A5E, 0x0000, {2001, 2, 28, 0, 0, 0}},              // 30 February of a common year
  };
  std::vector<FixtureMessage> messages;
  for (const auto& c : cases) {
    FixtureMessage m = Message("s");
    m.RawDosDate = true;
    m.DosDate = c.date;
    m.DosTime = c.time;
    messages.push_back(m);
  }
  Write(messages);
  for (int n = 1; n <= static_cast<int>(std::size(cases)); ++n) {
    ReadSquishHeader(slot_, SquishFrameOffset(slot_, n));
    EXPECT_EQ(slot_.MsgDate, Rfc822Date(EncodeDateTime(cases[n - 1].parts))) << n;
  }
  EXPECT_EQ(slot_.MsgDate.rfind("28 Feb 2001 00:00:00", 0), 0u) << slot_.MsgDate;
}

TEST_F(SquishTest, NothingChangesForNoMessageOrAMissingFile) {
  Write({Message("s")});
  slot_.MsgFrom = "previous";
  slot_.Text = {"previous"};
  ReadSquishMessage(slot_, -1);
  EXPECT_EQ(slot_.MsgFrom, "previous");
  slot_.BasePath = dir_.File("missing");
  ReadSquishMessage(slot_, layout_.FrameOffsets[0]);
  EXPECT_EQ(slot_.MsgFrom, "previous");
  EXPECT_EQ(slot_.Text, LineList{"previous"});
}

TEST_F(SquishTest, DamagedLengthsAreCutToTheFile) {
  Write({Message("one"), Message("two")});
  const std::uint64_t frame2 = layout_.FrameOffsets[1];
  const std::uint64_t size = ReadWholeFile(Sqd()).size();
  // msg_length of the last frame reaches far past the end: the text is what the file holds.
  ASSERT_TRUE(PatchU32(Sqd(), frame2 + 16, 0xFFFFFFF0u));
  Read(2);
  EXPECT_EQ(slot_.MsgSubject, "two");
  EXPECT_EQ(slot_.Text.back(), " * Origin: Test node (1:2/3.4)");
  // msg_length below 238 + clen: no text.
  ASSERT_TRUE(PatchU32(Sqd(), frame2 + 16, 10));
  Read(2);
  EXPECT_EQ(slot_.MsgSubject, "two");
  EXPECT_TRUE(slot_.Text.empty());
  // clen past the end of the file: control information up to the end, no text.
  ASSERT_TRUE(PatchU32(Sqd(), frame2 + 20, 0x7FFFFFFFu));
  Read(2);
  EXPECT_EQ(slot_.MsgId, "1:2/3.4 1a2b3c4d");
  EXPECT_TRUE(slot_.Text.empty());
  // A frame whose headers are cut by the end of the file, or lie past it, is absent.
  slot_.MsgSubject = "previous";
  ASSERT_TRUE(TruncateFile(Sqd(), frame2 + 100));
  Read(2);
  EXPECT_EQ(slot_.MsgSubject, "previous");
  ReadSquishMessage(slot_, static_cast<std::int64_t>(size) + 1000);
  EXPECT_EQ(slot_.MsgSubject, "previous");
  ReadSquishMessage(slot_, 0xFFFFFFFFll);
  EXPECT_EQ(slot_.MsgSubject, "previous");
}

}  // namespace
}  // namespace drav

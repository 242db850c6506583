// Tests of the Squish reader against bases made by the fixture writer: counts, index
// look-ups, stored messages with the origin-line trimming, dates and damaged files.
#include "msgbase/squish_reader.h"

#include <gtest/gtest.h>

#include "core/date_time.h"
#include "support/ReadMessage.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/SquishWriter.h"

namespace drav {
namespace {

using namespace fixtures;
using test::ReadMessage;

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
  void SetUp() override { path_ = dir_.File("Area"); }
  void Write(const std::vector<FixtureMessage>& messages) { ASSERT_TRUE(WriteSquishBase(path_, messages, &layout_)); }
  std::string Sqd() const { return path_ + ".sqd"; }
  // Each of these opens the base for itself, as a command does.
  std::int32_t Count() {
    BaseReader base(path_, ReadMode::AsAsked);
    return SquishMsgCount(base);
  }
  std::int64_t Offset(int n) {
    BaseReader base(path_, ReadMode::AsAsked);
    return SquishFrameOffset(base, n);
  }
  std::optional<StoredMessage> Read(int n) {
    BaseReader base(path_, ReadMode::AsAsked);
    return ReadMessage(ReadSquishMessage, base, SquishFrameOffset(base, n));
  }
  std::optional<StoredMessage> ReadHeader(int n) {
    BaseReader base(path_, ReadMode::AsAsked);
    return ReadMessage(ReadSquishHeader, base, SquishFrameOffset(base, n));
  }
  std::optional<StoredMessage> ReadAt(std::int64_t offset) {
    BaseReader base(path_, ReadMode::AsAsked);
    return ReadMessage(ReadSquishMessage, base, offset);
  }

  TempDir dir_;
  std::string path_;
  SquishLayout layout_;
};

TEST_F(SquishTest, CountAndArticleNumbersFollowTheIndex) {
  Write({Message("one"), Message("two"), Message("three")});
  EXPECT_EQ(Count(), 3);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(Offset(n), layout_.FrameOffsets[n - 1]);
  EXPECT_EQ(Offset(0), -1);
  EXPECT_EQ(Offset(4), -1);
}

TEST_F(SquishTest, NoBaseHasNoCount) {
  Write({Message("one")});
  BaseReader none("", ReadMode::AsAsked);
  EXPECT_EQ(SquishMsgCount(none), -1);
  EXPECT_EQ(SquishFrameOffset(none, 1), -1);
  BaseReader missing(dir_.File("missing"), ReadMode::AsAsked);
  EXPECT_EQ(SquishMsgCount(missing), -1);
  EXPECT_EQ(ReadMessage(ReadSquishMessage, missing, layout_.FrameOffsets[0]), std::nullopt);
}

TEST_F(SquishTest, CountIsCutToTheIndexRecords) {
  Write({Message("one"), Message("two"), Message("three")});
  ASSERT_TRUE(PatchU32(Sqd(), 4, 1000));  // num_msg far above the three index records
  EXPECT_EQ(Count(), 3);
  ASSERT_TRUE(PatchU32(Sqd(), 4, 2));  // fewer than the index holds: the header's count
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Offset(3), -1);
  ASSERT_TRUE(PatchU32(Sqd(), 4, 3));
  ASSERT_TRUE(TruncateFile(path_ + ".sqi", 12 * 2 + 5));  // two whole records and a cut one
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Offset(3), -1);
  std::remove((path_ + ".sqi").c_str());
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Offset(1), -1);
}

// A reader in blocks sees the base as it was when it first read it; the next reader sees
// what changed since.
TEST_F(SquishTest, AReaderInBlocksKeepsTheBaseItFirstRead) {
  Write({Message("one"), Message("two")});
  BaseReader before(path_, ReadMode::InBlocks);
  ASSERT_EQ(SquishMsgCount(before), 2);
  ASSERT_TRUE(PatchU32(Sqd(), 4, 1));
  EXPECT_EQ(SquishMsgCount(before), 2);
  EXPECT_EQ(Count(), 1);
}

TEST_F(SquishTest, HeaderReadGivesTheFieldsAsStoredAndNoText) {
  Write({Message("Hello \x8D")});
  const std::optional<StoredMessage> m = ReadHeader(1);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->From, "Ivan Petrov");
  EXPECT_EQ(m->To, "All");
  EXPECT_EQ(m->Subject, "Hello \x8D");
  EXPECT_EQ(m->FromAddr, "1:2/3.4");
  EXPECT_EQ(m->MsgId, "1:2/3.4 1a2b3c4d");
  EXPECT_EQ(m->ToAddr, "");
  EXPECT_EQ(m->RfcReplyTo, "");
  EXPECT_EQ(m->ReplyAddr, "");
  EXPECT_EQ(m->ReplyTo, 0u);
  EXPECT_TRUE(m->Text.empty());
}

// A read into a message that held another (a JAM one, with its text) leaves nothing of it,
// and a read that finds no message empties it.
TEST_F(SquishTest, AReadKeepsNothingOfTheMessageBefore) {
  Write({Message("one")});
  BaseReader base(path_, ReadMode::AsAsked);
  StoredMessage m;
  m.ToAddr = m.RfcReplyTo = m.ReplyAddr = "from a JAM message";
  m.ReplyTo = 7;
  m.Text = {"kept", "lines"};
  ASSERT_TRUE(ReadSquishHeader(base, layout_.FrameOffsets[0], m));
  EXPECT_EQ(m.Subject, "one");
  EXPECT_EQ(m.ToAddr, "");
  EXPECT_EQ(m.RfcReplyTo, "");
  EXPECT_EQ(m.ReplyAddr, "");
  EXPECT_EQ(m.ReplyTo, 0u);
  EXPECT_TRUE(m.Text.empty());
  ASSERT_TRUE(ReadSquishMessage(base, layout_.FrameOffsets[0], m));
  EXPECT_EQ(m.Text.size(), 4u);
  EXPECT_FALSE(ReadSquishMessage(base, 0xFFFFFFFFll, m));
  EXPECT_EQ(m.Subject, "");
  EXPECT_EQ(m.MsgId, "");
  EXPECT_TRUE(m.Text.empty());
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
  const StoredMessage first = Read(1).value();
  EXPECT_EQ(first.From, std::string(36, 'F'));
  EXPECT_EQ(first.To, "Short");
  EXPECT_EQ(first.Subject, std::string(72, 'S'));
  const StoredMessage second = Read(2).value();
  EXPECT_EQ(second.FromAddr, "");
  EXPECT_EQ(second.MsgId, "");
  const StoredMessage third = Read(3).value();
  EXPECT_EQ(third.FromAddr, "2:5020/1");
  EXPECT_EQ(third.MsgId, "2:5020/1");
}

TEST_F(SquishTest, TextEndsAtTheOriginLine) {
  FixtureMessage noOrigin = Message("s");
  noOrigin.Origin.clear();
  Write({Message("s"), noOrigin});
  EXPECT_EQ(Read(1).value().Text, (LineList{"Hello.", "", "--- test", " * Origin: Test node (1:2/3.4)"}));
  EXPECT_EQ(Read(2).value().Text, (LineList{"Hello.", "", "--- test", "SEEN-BY: 2/3 5", "\x01PATH: 2/3"}));
}

TEST_F(SquishTest, TextAsStored) {
  FixtureMessage m = Message("\x8D\xAD");
  m.Body = {"\xAD\xE0"};
  Write({m});
  const StoredMessage read = Read(1).value();
  EXPECT_EQ(read.Subject, "\x8D\xAD");
  EXPECT_EQ(read.Text.front(), "\xAD\xE0");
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
  std::string date;
  for (int n = 1; n <= static_cast<int>(std::size(cases)); ++n) {
    date = Rfc822Date(ReadHeader(n).value().Written);
    EXPECT_EQ(date, Rfc822Date(EncodeDateTime(cases[n - 1].parts))) << n;
  }
  EXPECT_EQ(date.rfind("28 Feb 2001 00:00:00", 0), 0u) << date;
}

TEST_F(SquishTest, NoMessageForNoOffset) {
  Write({Message("s")});
  EXPECT_EQ(ReadAt(-1), std::nullopt);
  BaseReader base(path_, ReadMode::AsAsked);
  EXPECT_EQ(ReadMessage(ReadSquishHeader, base, -1), std::nullopt);
}

TEST_F(SquishTest, DamagedLengthsAreCutToTheFile) {
  Write({Message("one"), Message("two")});
  const std::uint64_t frame2 = layout_.FrameOffsets[1];
  const std::uint64_t size = ReadWholeFile(Sqd()).size();
  // msg_length of the last frame reaches far past the end: the text is what the file holds.
  ASSERT_TRUE(PatchU32(Sqd(), frame2 + 16, 0xFFFFFFF0u));
  StoredMessage m = Read(2).value();
  EXPECT_EQ(m.Subject, "two");
  EXPECT_EQ(m.Text.back(), " * Origin: Test node (1:2/3.4)");
  // msg_length below 238 + clen: no text.
  ASSERT_TRUE(PatchU32(Sqd(), frame2 + 16, 10));
  m = Read(2).value();
  EXPECT_EQ(m.Subject, "two");
  EXPECT_TRUE(m.Text.empty());
  // clen past the end of the file: control information up to the end, no text.
  ASSERT_TRUE(PatchU32(Sqd(), frame2 + 20, 0x7FFFFFFFu));
  m = Read(2).value();
  EXPECT_EQ(m.MsgId, "1:2/3.4 1a2b3c4d");
  EXPECT_TRUE(m.Text.empty());
  // A frame whose headers are cut by the end of the file, or lie past it, is absent.
  ASSERT_TRUE(TruncateFile(Sqd(), frame2 + 100));
  EXPECT_EQ(Read(2), std::nullopt);
  EXPECT_EQ(ReadAt(static_cast<std::int64_t>(size) + 1000), std::nullopt);
  EXPECT_EQ(ReadAt(0xFFFFFFFFll), std::nullopt);
}

}  // namespace
}  // namespace drav

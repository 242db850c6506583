// Tests of the JAM reader against bases made by the fixture writer: counts, index look-ups,
// stored messages with their header fields, subfields and text, and damaged files.
#include "msgbase/jam_reader.h"

#include <gtest/gtest.h>

#include "core/unix_time.h"
#include "support/ReadMessage.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/JamWriter.h"
#include "tools/fixtures/SquishWriter.h"

namespace drav {
namespace {

using namespace fixtures;
using test::ReadMessage;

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
  void SetUp() override { path_ = dir_.File("Jam"); }
  void Write(const std::vector<FixtureMessage>& messages) { ASSERT_TRUE(WriteJamBase(path_, messages, &layout_)); }
  std::string Jhr() const { return path_ + ".jhr"; }
  std::uint64_t Header(int n, std::uint64_t field) const { return layout_.HeaderOffsets[n - 1] + field; }
  // Each of these opens the base for itself, as a command does.
  std::int32_t Count(const std::string& path) {
    BaseReader base(path, ReadMode::AsAsked);
    return JamMsgCount(base);
  }
  std::int64_t Offset(int n) {
    BaseReader base(path_, ReadMode::AsAsked);
    return JamHeaderOffset(base, n);
  }
  std::optional<StoredMessage> Read(int n) {
    BaseReader base(path_, ReadMode::AsAsked);
    return ReadMessage(ReadJamMessage, base, JamHeaderOffset(base, n));
  }

  TempDir dir_;
  std::string path_;
  JamLayout layout_;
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
  BaseReader base(path_, ReadMode::InBlocks);
  for (int n : order) {
    SCOPED_TRACE(n);
    const std::int64_t expected = n < 1 || n > count || n == 701 ? std::int64_t{-1} : std::int64_t{layout_.HeaderOffsets[n - 1]};
    EXPECT_EQ(JamHeaderOffset(base, n), expected);
  }
}

TEST_F(JamTest, CountsAndSquishBasesHaveNone) {
  Write({Message("a"), Message("b")});
  ASSERT_TRUE(WriteSquishBase(dir_.File("Sq"), {Message("s")}));
  EXPECT_EQ(Count(path_), 2);
  EXPECT_EQ(Count(dir_.File("Sq")), -1);
  EXPECT_EQ(Count(dir_.File("missing")), -1);
  EXPECT_EQ(Count(""), -1);
}

TEST_F(JamTest, ArticleNumbersFollowTheIndexUpToTheCount) {
  std::vector<FixtureMessage> seven;
  for (int n = 1; n <= 7; ++n) seven.push_back(Message("m" + std::to_string(n)));
  Write(seven);
  ASSERT_TRUE(PatchU32(Jhr(), 12, 5));  // ActiveMsgs 5, seven index records
  EXPECT_EQ(Count(path_), 5);
  for (int n = 1; n <= 5; ++n) EXPECT_EQ(Offset(n), layout_.HeaderOffsets[n - 1]);
  for (int n : {0, 6, 7}) EXPECT_EQ(Offset(n), -1) << n;
  ASSERT_TRUE(PatchU32(Jhr(), 12, 0xDEADBEEFu));  // a garbage count: the index's seven
  EXPECT_EQ(Count(path_), 7);
  EXPECT_EQ(Offset(7), layout_.HeaderOffsets[6]);
  EXPECT_EQ(Offset(8), -1);
}

TEST_F(JamTest, DeletedIndexRecordMeansNoMessage) {
  Write({Message("a"), Message("b")});
  ASSERT_TRUE(PatchU32(path_ + ".jdx", 8 + 4, 0xFFFFFFFFu));
  EXPECT_EQ(Offset(2), -1);
  EXPECT_EQ(Read(1).value().Subject, "a");
  EXPECT_EQ(Read(2), std::nullopt);
}

TEST_F(JamTest, HeaderReadGivesTheFieldsAsStoredAndNoText) {
  FixtureMessage reply = Message("Re: a");
  reply.ReplyTo = 1;
  Write({Message("a"), reply});
  BaseReader base(path_, ReadMode::AsAsked);
  const StoredMessage m = ReadMessage(ReadJamHeader, base, JamHeaderOffset(base, 2)).value();
  EXPECT_EQ(m.Written, UnixToDateTime(1012562370));
  EXPECT_EQ(m.ReplyTo, 1u);
  EXPECT_EQ(m.From, "\x88\xA2\xA0\xAD");
  EXPECT_EQ(m.To, "All");
  EXPECT_EQ(m.Subject, "Re: a");
  EXPECT_EQ(m.FromAddr, "2:5020/1.7");
  EXPECT_EQ(m.ToAddr, "2:5020/2");
  EXPECT_EQ(m.MsgId, "2:5020/1.7 abcdef01");
  EXPECT_EQ(m.ReplyAddr, "someone@example.org");
  EXPECT_TRUE(m.Text.empty());
}

// A read into a message that held another leaves nothing of it: the fields a subfield
// does not give are empty, a header read has no text, and a read that finds no message
// empties the message.
TEST_F(JamTest, AReadKeepsNothingOfTheMessageBefore) {
  FixtureMessage bare = Message("bare");
  bare.FromAddr = bare.ToAddr = bare.MsgId = bare.ReplyAddr = "";
  bare.Body = {"one"};
  bare.Origin.clear();
  bare.SeenBy.clear();
  bare.Path.clear();
  FixtureMessage reply = Message("Re: a");
  reply.ReplyTo = 1;
  Write({reply, bare});
  BaseReader base(path_, ReadMode::AsAsked);
  StoredMessage m;
  ASSERT_TRUE(ReadJamMessage(base, JamHeaderOffset(base, 1), m));
  ASSERT_EQ(m.ReplyTo, 1u);
  ASSERT_TRUE(ReadJamMessage(base, JamHeaderOffset(base, 2), m));
  EXPECT_EQ(m.Subject, "bare");
  EXPECT_EQ(m.FromAddr, "");
  EXPECT_EQ(m.ToAddr, "");
  EXPECT_EQ(m.MsgId, "");
  EXPECT_EQ(m.ReplyAddr, "");
  EXPECT_EQ(m.ReplyTo, 0u);
  EXPECT_EQ(m.Text, LineList{"one"});
  ASSERT_TRUE(ReadJamHeader(base, JamHeaderOffset(base, 1), m));
  EXPECT_EQ(m.Subject, "Re: a");
  EXPECT_TRUE(m.Text.empty());
  ASSERT_TRUE(ReadJamMessage(base, JamHeaderOffset(base, 1), m));
  EXPECT_FALSE(ReadJamMessage(base, 0xFFFFFFF0ll, m));
  EXPECT_EQ(m.Subject, "");
  EXPECT_EQ(m.From, "");
  EXPECT_EQ(m.ReplyTo, 0u);
  EXPECT_TRUE(m.Text.empty());
}

TEST_F(JamTest, MessageReadGivesTheTextAsStored) {
  Write({Message("a")});
  const StoredMessage m = Read(1).value();
  EXPECT_EQ(m.Text, (LineList{"Line one", "\x8D\xAD", "--- test", " * Origin: Test (2:5020/1.7)"}));
  EXPECT_EQ(m.From, "\x88\xA2\xA0\xAD");
}

TEST_F(JamTest, EmptySubfieldsAndEmptyText) {
  Write({Message("a")});
  ASSERT_TRUE(PatchU32(Jhr(), Header(1, 8), 0));   // SubfieldLen
  ASSERT_TRUE(PatchU32(Jhr(), Header(1, 64), 0));  // TxtLen
  const StoredMessage m = Read(1).value();
  EXPECT_EQ(m.Subject, "");
  EXPECT_EQ(m.ReplyAddr, "");
  EXPECT_EQ(m.From, "");
  EXPECT_TRUE(m.Text.empty());
}

TEST_F(JamTest, MissingTextFileGivesTheHeaderWithoutText) {
  Write({Message("a")});
  std::remove((path_ + ".jdt").c_str());
  const StoredMessage m = Read(1).value();
  EXPECT_EQ(m.Written, UnixToDateTime(1012562370));
  EXPECT_EQ(m.Subject, "a");
  EXPECT_TRUE(m.Text.empty());
}

TEST_F(JamTest, DamagedLengthsAreCutToTheFiles) {
  Write({Message("a"), Message("b")});
  // SubfieldLen of the last header far past the end: the subfields the file holds.
  ASSERT_TRUE(PatchU32(Jhr(), Header(2, 8), 0xFFFFFFF0u));
  // TxtLen far past the end of the text file: the text up to its end.
  ASSERT_TRUE(PatchU32(Jhr(), Header(2, 64), 0xFFFFFFF0u));
  StoredMessage m = Read(2).value();
  EXPECT_EQ(m.Subject, "b");
  EXPECT_EQ(m.Text.back(), " * Origin: Test (2:5020/1.7)");
  // TxtOffset past the end of the text file: no text.
  ASSERT_TRUE(PatchU32(Jhr(), Header(2, 60), 0xFFFFFFF0u));
  EXPECT_TRUE(Read(2).value().Text.empty());
  // A header cut by the end of the file, or past it, is absent.
  ASSERT_TRUE(TruncateFile(Jhr(), layout_.HeaderOffsets[1] + 40));
  EXPECT_EQ(Read(2), std::nullopt);
  BaseReader base(path_, ReadMode::AsAsked);
  EXPECT_EQ(ReadMessage(ReadJamHeader, base, 0xFFFFFFF0ll), std::nullopt);
}

TEST(JamCrc, IsTheCrc32WithoutTheFinalInversionOverLowerCase) {
  EXPECT_EQ(JamCrc("123456789"), 0x340BC6D9u);
  EXPECT_EQ(JamCrc("All"), JamCrc("all"));
}

}  // namespace
}  // namespace drav

// Tests of stored message text to article lines and of the JAM subfield walk, in both
// article code pages.
#include "bases/MessageText.h"

#include <gtest/gtest.h>

#include "tools/fixtures/FixtureFiles.h"
#include "util/Settings.h"

namespace drav {
namespace {

using fixtures::PutU16;
using fixtures::PutU32;

std::string Subfield(std::uint16_t id, const std::string& data) {
  std::string out;
  PutU16(out, id);
  PutU16(out, 0);
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  return out + data;
}

void Parse(NNServ& slot, const std::string& block) {
  ParseJamSubfields(slot, reinterpret_cast<const unsigned char*>(block.data()), block.size());
}

class MessageText : public ::testing::Test {
 protected:
  void TearDown() override { Settings = SettingsRecord(); }
  NNServ slot_;
};

TEST_F(MessageText, LinesEndAtCrAndLfIsDropped) {
  const struct {
    std::string text;
    LineList lines;
  } cases[] = {
      {"a\r\nb\r", {"a", "b"}},
      {"a\r\rb\r", {"a", "", "b"}},
      {"a\rb", {"a"}},
      {"", {}},
      {"no line end", {}},
      {std::string("\x01MSGID: 2:5020/1 12345678\rx\0y\t\r", 31), {"\x01MSGID: 2:5020/1 12345678", std::string("x\0y\t", 4)}},
  };
  for (const auto& c : cases) {
    slot_.Text = {"old"};
    MessageTextToLines(slot_, c.text.data(), c.text.size());
    EXPECT_EQ(slot_.Text, c.lines) << c.text;
  }
}

TEST_F(MessageText, ANewTextKeepsNothingOfTheOneBefore) {
  const std::string longer = "first line of a long text\rsecond\r\x8D\xAD\xE0 third\r";
  const std::string shorter = "one\r";
  MessageTextToLines(slot_, longer.data(), longer.size());
  EXPECT_EQ(slot_.Text, (LineList{"first line of a long text", "second", "H\xCE\xD2 third"}));
  MessageTextToLines(slot_, shorter.data(), shorter.size());
  EXPECT_EQ(slot_.Text, LineList{"one"});
  MessageTextToLines(slot_, longer.data(), 0);
  EXPECT_TRUE(slot_.Text.empty());
}

TEST_F(MessageText, LinesAreConvertedToTheArticleCodePage) {
  const std::string text = "\x8D\xAD\xE0\r";  // CP866 capital EN, small en, small er
  MessageTextToLines(slot_, text.data(), text.size());
  EXPECT_EQ(slot_.Text, LineList{"H\xCE\xD2"});
  Settings.Encoding = ArticleEncoding::Win1251;
  MessageTextToLines(slot_, text.data(), text.size());
  EXPECT_EQ(slot_.Text, LineList{"\xCD\xED\xF0"});
}

TEST_F(MessageText, SubfieldsFillTheEightFields) {
  slot_.MsgReplyAddr = "stale";
  slot_.MsgRfcReplyTo = "stale";
  Parse(slot_, Subfield(0, "2:5020/1.7") + Subfield(1, "2:5020/2") + Subfield(2, "First") + Subfield(2, "\x88\xA2\xA0\xAD") +
                   Subfield(3, "All") + Subfield(4, "2:5020/1.7 abcdef01") + Subfield(5, "reply id") +
                   Subfield(6, "Subject") + Subfield(7, "PID") + Subfield(2000, "replyaddr:  Someone  ") +
                   Subfield(2001, "5020/1"));
  EXPECT_EQ(slot_.MsgFromAddr, "2:5020/1.7");
  EXPECT_EQ(slot_.MsgToAddr, "2:5020/2");
  EXPECT_EQ(slot_.MsgFrom, "\xE9\xD7\xC1\xCE");  // the second SENDERNAME, in KOI8-R
  EXPECT_EQ(slot_.MsgTo, "All");
  EXPECT_EQ(slot_.MsgId, "2:5020/1.7 abcdef01");
  EXPECT_EQ(slot_.MsgSubject, "Subject");
  EXPECT_EQ(slot_.MsgReplyAddr, "Someone");
  EXPECT_EQ(slot_.MsgRfcReplyTo, "");
}

TEST_F(MessageText, OnlyTheTwoReplyKludgesAreTaken) {
  Parse(slot_, Subfield(2000, "RFC-REPLY-TO: <a@b.c>") + Subfield(2000, "TZUTC: 0300") + Subfield(2000, "REPLYADD"));
  EXPECT_EQ(slot_.MsgRfcReplyTo, "<a@b.c>");
  EXPECT_EQ(slot_.MsgReplyAddr, "");
}

TEST_F(MessageText, LongSubjectIsTakenWholeAndTheWalkGoesOn) {
  const std::string subject(300, 'x');
  Parse(slot_, Subfield(6, subject) + Subfield(3, "After"));
  EXPECT_EQ(slot_.MsgSubject, subject);
  EXPECT_EQ(slot_.MsgTo, "After");
}

TEST_F(MessageText, WalkStopsAtASubfieldReachingPastTheBlock) {
  std::string block = Subfield(2, "Sender") + Subfield(3, "Receiver");
  block.pop_back();  // DatLen of the RECEIVERNAME now reaches one byte past the block
  Parse(slot_, block);
  EXPECT_EQ(slot_.MsgFrom, "Sender");
  EXPECT_EQ(slot_.MsgTo, "");
  Parse(slot_, Subfield(2, "Sender") + "\x06\x00\x00");  // a cut subfield header
  EXPECT_EQ(slot_.MsgFrom, "Sender");
  std::string huge;
  PutU16(huge, 6);
  PutU16(huge, 0);
  PutU32(huge, 0xFFFFFFF8u);
  Parse(slot_, Subfield(2, "Sender") + huge + "tail");
  EXPECT_EQ(slot_.MsgSubject, "");
}

TEST_F(MessageText, EmptyBlockEmptiesAllFields) {
  for (std::string* field : {&slot_.MsgFrom, &slot_.MsgTo, &slot_.MsgSubject, &slot_.MsgFromAddr, &slot_.MsgToAddr,
                             &slot_.MsgId, &slot_.MsgRfcReplyTo, &slot_.MsgReplyAddr})
    *field = "old";
  Parse(slot_, "");
  for (const std::string* field : {&slot_.MsgFrom, &slot_.MsgTo, &slot_.MsgSubject, &slot_.MsgFromAddr,
                                   &slot_.MsgToAddr, &slot_.MsgId, &slot_.MsgRfcReplyTo, &slot_.MsgReplyAddr})
    EXPECT_EQ(*field, "");
}

}  // namespace
}  // namespace drav

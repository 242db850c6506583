// Tests of stored message text to text lines and of the JAM subfield walk; both keep the
// bytes as stored (CP866).
#include "msgbase/message_text.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tools/fixtures/FixtureFiles.h"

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

StoredMessage Parse(const std::string& block) {
  StoredMessage message;
  ParseJamSubfields(reinterpret_cast<const unsigned char*>(block.data()), block.size(), message);
  return message;
}

// The lines of a text, read into a list that holds a line of an earlier text.
LineList Lines(const std::string& text, std::size_t length) {
  LineList lines = {"old"};
  MessageTextToLines(text.data(), length, lines);
  return lines;
}
LineList Lines(const std::string& text) { return Lines(text, text.size()); }

TEST(MessageText, LinesEndAtCrAndLfIsDropped) {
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
  for (const auto& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << c.text;
}

// What is told of a text's lines without making them is what the lines made give: their
// count, for Squish up to the last origin line, and the first CHRS line among those.
TEST(MessageText, LinesToldWithoutMakingThemAreTheLinesMade) {
  const struct {
    const char* text;
    bool keepToLastOrigin;
    std::size_t count;
    const char* chrs;
  } cases[] = {
      {"", true, 0, ""},
      {"no line end", false, 0, ""},
      {"one\rtwo\rrest", false, 2, ""},
      {"\x01" "CHRS: KOI8-R 2\rtext\r", false, 2, "KOI8-R 2"},
      {"text\r\x01" "chrs: utf-8 4 \r\x01" "CHRS: CP1251 2\r", false, 3, "utf-8 4"},
      {"\x01" "CH\nRS: LATIN-1 2\r", false, 1, "LATIN-1 2"},
      {"a\r * Origin: one (1:2/3)\rb\r * Origin: two (1:2/4)\rSEEN-BY: 1/2\r", true, 4, ""},
      {"a\r * Origin: x (1:2/3)\rSEEN-BY: 1/2\r", false, 3, ""},
      {"a\r * Ori\ngin: x (1:2/3)\r\x01" "CHRS: KOI8-R 2\r", true, 2, ""},
      {"\x01" "CHRS: KOI8-R 2\r * Origin: x (1:2/3)\r", true, 2, "KOI8-R 2"},
      {"no origin\rSEEN-BY: 1/2\r", true, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const StoredTextLines told = TellStoredTextLines(c.text, std::strlen(c.text), c.keepToLastOrigin);
    EXPECT_EQ(told.count, c.count);
    EXPECT_EQ(told.chrs, c.chrs);
  }
}

TEST(MessageText, ANewTextKeepsNothingOfTheOneBeforeAndTheStoredBytes) {
  const std::string longer = "first line of a long text\rsecond\r\x8D\xAD\xE0 third\r";
  const std::string shorter = "one\r";
  LineList lines;
  MessageTextToLines(longer.data(), longer.size(), lines);
  EXPECT_EQ(lines, (LineList{"first line of a long text", "second", "\x8D\xAD\xE0 third"}));
  MessageTextToLines(shorter.data(), shorter.size(), lines);
  EXPECT_EQ(lines, LineList{"one"});
  MessageTextToLines(longer.data(), 0, lines);
  EXPECT_TRUE(lines.empty());
}

TEST(MessageText, SubfieldsFillTheEightFields) {
  const StoredMessage m = Parse(Subfield(0, "2:5020/1.7") + Subfield(1, "2:5020/2") + Subfield(2, "First") + Subfield(2, "\x88\xA2\xA0\xAD") +
                   Subfield(3, "All") + Subfield(4, "2:5020/1.7 abcdef01") + Subfield(5, "reply id") +
                   Subfield(6, "Subject") + Subfield(7, "PID") + Subfield(2000, "replyaddr:  Someone  ") +
                   Subfield(2001, "5020/1"));
  EXPECT_EQ(m.FromAddr, "2:5020/1.7");
  EXPECT_EQ(m.ToAddr, "2:5020/2");
  EXPECT_EQ(m.From, "\x88\xA2\xA0\xAD");  // the second SENDERNAME, as stored
  EXPECT_EQ(m.To, "All");
  EXPECT_EQ(m.MsgId, "2:5020/1.7 abcdef01");
  EXPECT_EQ(m.Subject, "Subject");
  EXPECT_EQ(m.ReplyAddr, "Someone");
  EXPECT_EQ(m.RfcReplyTo, "");
}

TEST(MessageText, OnlyTheTwoReplyKludgesAndChrsAreTaken) {
  const StoredMessage m = Parse(Subfield(2000, "RFC-REPLY-TO: <a@b.c>") + Subfield(2000, "TZUTC: 0300") + Subfield(2000, "REPLYADD"));
  EXPECT_EQ(m.RfcReplyTo, "<a@b.c>");
  EXPECT_EQ(m.ReplyAddr, "");
}

// A message's CHRS kludge, wherever a base keeps it: a JAM subfield, Squish control
// information, or a kludge line of the text when neither has one.
TEST(MessageText, ChrsKludgeInSubfieldsControlInformationAndText) {
  EXPECT_EQ(Parse(Subfield(2000, "TZUTC: 0300") + Subfield(2000, "chrs:  UTF-8 4 ")).Chrs, "UTF-8 4");
  EXPECT_EQ(Parse(Subfield(2000, "CHRS: LATIN-1 2") + Subfield(2000, "CHRS: KOI8-R 2")).Chrs, "KOI8-R 2");
  EXPECT_EQ(Parse(Subfield(2000, "CHARSET: KOI8-R")).Chrs, "");
  const struct {
    std::string control, chrs;
  } controls[] = {
      {"\x01MSGID: 1:2/3 1a2b3c4d\x01" "CHRS: CP1251 2\x01TZUTC: 0300", "CP1251 2"},
      {"\x01" "CHRS:KOI8-R 2", "KOI8-R 2"},
      {"\x01" "Chrs: UTF-8 4\x01" "CHRS: LATIN-1 2", "UTF-8 4"},
      {std::string("\x01TZUTC: 0300") + '\0' + "\x01" "CHRS: UTF-8 4", ""},  // after the NUL
      {"CHRS: UTF-8 4\x01PID: x", ""},                                // no kludge byte before it
      {"\x01" "CHRSX: UTF-8 4", ""},
      {"", ""},
  };
  for (const auto& c : controls) {
    EXPECT_EQ(SquishChrs(reinterpret_cast<const unsigned char*>(c.control.data()), c.control.size()), c.chrs)
        << c.control;
  }
  EXPECT_EQ(TextChrsOf({"hello", "CHRS: LATIN-1 2", "\x01PID: x", "\x01" "chrs: UTF-8 4", "\x01" "CHRS: KOI8-R 2"}),
            "UTF-8 4");
  EXPECT_EQ(TextChrsOf({"hello", "\x01" "CHRS"}), "");
}

TEST(MessageText, LongSubjectIsTakenWholeAndTheWalkGoesOn) {
  const std::string subject(300, 'x');
  const StoredMessage m = Parse(Subfield(6, subject) + Subfield(3, "After"));
  EXPECT_EQ(m.Subject, subject);
  EXPECT_EQ(m.To, "After");
}

TEST(MessageText, WalkStopsAtASubfieldReachingPastTheBlock) {
  std::string block = Subfield(2, "Sender") + Subfield(3, "Receiver");
  block.pop_back();  // DatLen of the RECEIVERNAME now reaches one byte past the block
  const StoredMessage cutData = Parse(block);
  EXPECT_EQ(cutData.From, "Sender");
  EXPECT_EQ(cutData.To, "");
  EXPECT_EQ(Parse(Subfield(2, "Sender") + "\x06\x00\x00").From, "Sender");  // a cut subfield header
  std::string huge;
  PutU16(huge, 6);
  PutU16(huge, 0);
  PutU32(huge, 0xFFFFFFF8u);
  EXPECT_EQ(Parse(Subfield(2, "Sender") + huge + "tail").Subject, "");
}

TEST(MessageText, EmptyBlockGivesNoFields) {
  const StoredMessage m = Parse("");
  for (const std::string* field : {&m.From, &m.To, &m.Subject, &m.FromAddr, &m.ToAddr, &m.MsgId, &m.RfcReplyTo,
                                   &m.ReplyAddr, &m.Chrs, &m.TextChrs})
    EXPECT_EQ(*field, "");
}

}  // namespace
}  // namespace drav

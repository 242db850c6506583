// The line reader, the dispatcher and the reply writer through the transport in memory:
// line framing byte by byte, the command table, long lines, partial sends and closes.
#include <gtest/gtest.h>

#include "nntp/connection_events.h"
#include "nntp/line_io.h"
#include "nntp/session.h"
#include "support/ServiceTestSupport.h"
#include "tools/fixtures/MemoryTransport.h"
#include "core/settings.h"

namespace drav {
namespace {

using fixtures::MemoryTransport;
using test::Lines;
using Strings = std::vector<std::string>;

// What LIST answers while the table holds no areas: the status line and the closing dot with
// nothing between them. The framing cases use it as the sign that a line was recognised as LIST.
const Strings EmptyList = {"215 list of newsgroups follows", "."};
const Strings NotRecognized = {"500 Command not recognized"};

class DispatchTest : public ::testing::Test {
 protected:
  // Also called by hand inside the loops below. Each call resets the table and accepts a new peer,
  // which the tests then expect to find in slots[0]; the old peer number is simply overwritten.
  void SetUp() override {
    test::ResetService(slots);
    // The POST case in the framing table expects 440, so this mask must go on leaving the test's
    // peer without the right to post.
    slots.shared.settings.PostAddrMask = "nobody";
    peer = fake.Accept(slots);
    // Throws away whatever the connection was sent on being accepted, so that a later TakeOutput
    // holds replies only.
    fake.TakeOutput(peer);
  }
  SlotTable slots;
  MemoryTransport fake;
  SocketId peer = 0;
};

struct FramingCase {
  const char* name;
  std::string input;
  Strings reply;
};

// Every case gives the same reply whether its bytes come in one burst or one at a time.
TEST_F(DispatchTest, LinesAreFramedAndMatchedAgainstTheTable) {
  // Some commands match by their beginning and others as whole words: GROUPS runs GROUP with no
  // usable name (411), but STATS is refused with 500. In "LISX\bT" the backspace takes away the X,
  // which leaves LIST. The NUL case passes the length 5 because a string built from the literal
  // alone would stop before the zero byte and never end the line.
  const FramingCase cases[] = {
      {"lower case", "list extensions\r\n", {"501 syntax error"}},
      {"blanks and TABs around", " \t LIST \t\r\n", EmptyList},
      {"backspace and a stray CR", std::string("LISX\bT\r\r\n"), EmptyList},
      {"backspace at the start", std::string("\b\bLIST\r\n"), EmptyList},
      {"bare LF", "LIST\n", EmptyList},
      {"NUL ends a line", std::string("LIST\0", 5), EmptyList},
      {"list newsgroups with an argument", "LIST NEWSGROUPS *\r\n", EmptyList},
      {"LIST ACTIVE", "LIST ACTIVE\r\n", EmptyList},
      {"LIST ACTIVE takes a word of its own", "LIST ACTIVE.TIMES\r\n", NotRecognized},
      {"LISTGROUP without group", "LISTGROUP\r\n", {"412 no newsgroup selected"}},
      {"HEAD without group", "HEAD 1\r\n", {"412 no newsgroup has been selected"}},
      {"BODY without group", "BODY 1\r\n", {"412 no newsgroup has been selected"}},
      {"STAT without group", "STAT 1\r\n", {"412 no newsgroup has been selected"}},
      {"STAT takes a word of its own", "STATS\r\n", NotRecognized},
      {"LAST without group", "LAST\r\n", {"412 no newsgroup selected"}},
      {"QUIT NOW", "QUIT NOW\r\n", NotRecognized},
      {"empty line", "\r\n", {}},
      {"blank line", " \t \r\n", {}},
      {"GROUPS has no name", "GROUPS\r\n", {"411 no such newsgroup"}},
      {"unknown group", "group ru.fido\r\n", {"411 no such newsgroup"}},
      {"NEWGROUPS with a date", "NEWGROUPS 991231 235959\r\n",
       {"231 list of new newsgroups follows", "."}},
      {"NEXT without group", "NEXT\r\n", {"412 no newsgroup selected"}},
      {"ARTICLE QUIT runs ARTICLE", "ARTICLE QUIT\r\n", {"412 no newsgroup has been selected"}},
      {"XOVER without group", "XOVER 1-3\r\n", {"412 no newsgroup has been selected"}},
      {"XHDR without group", "XHDR SUBJECT 1-3\r\n", {"412 no newsgroup has been selected"}},
      {"POST without the right", "POST\r\n", {"440 posting not allowed"}},
      {"two lines in one burst", "LIST EXTENSIONS\r\nNEWGROUPS\r\n",
       {"501 syntax error", "231 list of new newsgroups follows", "."}},
      {"a line without its end waits", "LIST EXTENSIONS\r\nNEWGR", {"501 syntax error"}},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool byteByByte : {false, true}) {
      // A fresh connection for each pass. The last case leaves "NEWGR" unfinished, and those bytes
      // would otherwise be joined to the front of the next input.
      SetUp();
      if (byteByByte) {
        fake.ArriveByteByByte(slots, peer, c.input);
      } else {
        fake.Arrive(slots, peer, c.input);
      }
      EXPECT_EQ(Lines(fake.TakeOutput(peer)), c.reply) << (byteByByte ? "byte by byte" : "burst");
      // Even a refused or unfinished line must leave the connection open, with no reply still in
      // progress.
      EXPECT_TRUE(slots[0].Connected);
      EXPECT_FALSE(slots[0].Busy);
    }
  }
}

TEST_F(DispatchTest, LastCommandIsTheTrimmedUpperCasedLine) {
  fake.Arrive(slots, peer, "  group ru.fido \r\n");
  EXPECT_EQ(slots[0].LastCommand, "GROUP RU.FIDO");
  // A blank line is no command: it gets no reply and must not overwrite the last command kept.
  fake.Arrive(slots, peer, " \r\n");
  EXPECT_EQ(slots[0].LastCommand, "GROUP RU.FIDO");
}

TEST_F(DispatchTest, OverlongLinesAreDroppedAndAnswered500) {
  struct LongCase {
    const char* name;
    std::string line;
    Strings reply;
  };
  // "LIST" is 4 characters, so MaxLineLength - 4 blanks make a line of exactly the bound, which is
  // still trimmed and run. One more blank and the whole line is dropped, although its trimmed text
  // would be a valid command.
  const LongCase cases[] = {
      {"exactly the bound", "LIST" + std::string(MaxLineLength - 4, ' '), EmptyList},
      {"one byte over", "LIST" + std::string(MaxLineLength - 3, ' '), NotRecognized},
      {"5000 bytes", std::string(5000, 'X'), NotRecognized},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The line comes in two pieces so that the stored part can be measured before its end is seen.
    // substr(3000) throws on a shorter string, so these cases need a MaxLineLength of at least
    // 3000.
    fake.Arrive(slots, peer, c.line.substr(0, 3000));
    // What is kept of an unfinished line never grows past the bound, however much arrives.
    EXPECT_LE(slots[0].InLine.size(), MaxLineLength);
    fake.Arrive(slots, peer, c.line.substr(3000));
    EXPECT_LE(slots[0].InLine.size(), MaxLineLength);
    fake.Arrive(slots, peer, "\r\nLIST EXTENSIONS\r\n");
    // One 500 for the long line and then the normal answer to the next command: the dropping must
    // stop at the line's end and not swallow what follows.
    Strings expected = c.reply;
    expected.push_back("501 syntax error");
    EXPECT_EQ(Lines(fake.TakeOutput(peer)), expected);
  }
}

TEST_F(DispatchTest, ALineOfAPostedArticleIsNotCutAtTheCommandBound) {
  slots[0].Posting = true;
  // Feed is used here instead of Arrive, so the direct ReadLine call below is what takes the line.
  fake.Feed(peer, std::string(5000, 'x') + "\n");
  std::string line;
  // Starts as true so that the last check proves ReadLine cleared it and did not merely leave it
  // alone.
  bool tooLong = true;
  EXPECT_TRUE(ReadLine(slots[0], fake, line, &tooLong));
  EXPECT_EQ(line.size(), 5000u);
  EXPECT_FALSE(tooLong);
}

// Each written event lets the connection hand over what the transport took only in part.
void DrainUntilIdle(MemoryTransport& fake, SlotTable& slots, SocketId peer) {
  // Unsent is tested as well as Busy, since a reply can be fully produced while its last bytes
  // still wait. The limit of 1000 rounds turns a reply that never ends into a failed expectation
  // instead of a hang.
  for (int i = 0; i < 1000 && (slots[0].Busy || !slots[0].Unsent.empty()); ++i) fake.Drain(slots, peer);
}

TEST_F(DispatchTest, PartialSendsAreCompletedInOrderAsTheOutputDrains) {
  // The transport now takes 3 bytes at a time, while the first reply line alone is 18 bytes with
  // its CR LF, so it cannot go out in one send.
  fake.Peer(peer).sendLimit = 3;
  fake.Arrive(slots, peer, "LIST EXTENSIONS\r\nNEWGROUPS\r\n");
  EXPECT_LT(fake.Peer(peer).output.size(), std::string("501 syntax error\r\n").size());
  DrainUntilIdle(fake, slots, peer);
  // Compared as raw bytes and not through Lines, so a lost, repeated or swapped piece shows, even
  // inside a CR LF.
  EXPECT_EQ(fake.TakeOutput(peer), "501 syntax error\r\n231 list of new newsgroups follows\r\n.\r\n");
}

TEST_F(DispatchTest, PeerClosingDuringAPartialSendEndsTheReply) {
  fake.Peer(peer).sendLimit = 4;
  fake.Arrive(slots, peer, "NEWGROUPS\r\nLIST EXTENSIONS\r\n");
  const std::string sent = fake.TakeOutput(peer);
  // With 4 bytes a send the first piece is "231 ". The upper bound of 20 only makes sure that the
  // status line was cut.
  EXPECT_TRUE(sent.starts_with("231 ") && sent.size() < 20) << sent;
  PeerClosed(slots, peer);
  // A written event that comes after the close must find nothing to send; the remaining pieces of
  // the reply are dropped.
  fake.Drain(slots, peer);
  EXPECT_EQ(fake.TakeOutput(peer), "");
  EXPECT_FALSE(slots[0].Connected);
  EXPECT_FALSE(slots[0].Busy);
  // Only the 11 bytes of the first line were read. LIST EXTENSIONS was still in the transport when
  // the peer closed, and is never run.
  EXPECT_EQ(fake.Peer(peer).readPos, std::string("NEWGROUPS\r\n").size());
}

TEST_F(DispatchTest, StatusShowsAMultiLineReplyWaitingToGoOn) {
  fake.Peer(peer).sendLimit = 4;
  fake.Arrive(slots, peer, "NEWGROUPS\r\n");
  // The "[S] " mark stands before the command only while its reply waits for the output to drain;
  // the check after DrainUntilIdle sees it gone.
  EXPECT_EQ(slots[0].LastCommand, "[S] NEWGROUPS");
  DrainUntilIdle(fake, slots, peer);
  EXPECT_EQ(slots[0].LastCommand, "NEWGROUPS");
  EXPECT_EQ(Lines(fake.TakeOutput(peer)), (Strings{"231 list of new newsgroups follows", "."}));
}

TEST_F(DispatchTest, LinesWaitWhileAReplyIsGoingOut) {
  fake.Peer(peer).sendLimit = 4;
  fake.Arrive(slots, peer, "NEWGROUPS\r\nLIST EXTENSIONS\r\n");
  fake.Arrive(slots, peer, "NEWGROUPS\r\n");
  // Reading stops after the first line while its reply is going out. The other two lines, one from
  // the same burst and one from a later arrival, stay in the transport and are answered in order
  // afterwards.
  EXPECT_EQ(fake.Peer(peer).readPos, std::string("NEWGROUPS\r\n").size());
  DrainUntilIdle(fake, slots, peer);
  EXPECT_EQ(Lines(fake.TakeOutput(peer)), (Strings{"231 list of new newsgroups follows", ".", "501 syntax error",
                                                   "231 list of new newsgroups follows", "."}));
}

TEST_F(DispatchTest, EventsOfASocketWithoutSlotAreIgnored) {
  // Connect makes a socket without giving it a slot, unlike Accept. Its events must neither
  // produce output nor touch the connection in slot 0.
  const SocketId stranger = fake.Connect();
  fake.Arrive(slots, stranger, "LIST\r\n");
  PeerClosed(slots, stranger);
  EXPECT_EQ(fake.TakeOutput(stranger), "");
  EXPECT_TRUE(slots[0].Connected);
}

}  // namespace
}  // namespace drav

// The reading commands over directories of stored messages whose file numbers have gaps:
// GROUP, LIST, LISTGROUP, NEXT and LAST, ARTICLE and STAT, XOVER and XHDR, look-ups by
// Message-ID, netmail addresses in From, and a tosser's changes seen at the next command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "msgbase/area_list.h"
#include "nntp/session.h"
#include "support/ServiceTestSupport.h"
#include "tools/fixtures/AreasBbsWriter.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/MemoryTransport.h"
#include "tools/fixtures/MsgDirWriter.h"

namespace drav {
namespace {

using fixtures::FixtureMessage;
using fixtures::NumberedMessage;
using test::Lines;
using Strings = std::vector<std::string>;

// The serial is joined to the one address 2:5020/1, so Id(serial) gives the Message-ID served for
// the message, and a reply names the serial of another message built here. An empty reply leaves
// Reply empty instead of a bare address without a serial.
FixtureMessage Echo(const std::string& subject, const std::string& serial, const std::string& reply = "") {
  FixtureMessage m;
  m.From = "Ivan Petrov";
  m.Subject = subject;
  m.MsgId = "2:5020/1 " + serial;
  m.Reply = reply.empty() ? "" : "2:5020/1 " + reply;
  m.Body = {"Text of " + subject + "."};
  m.Origin = "Home (2:5020/1)";
  m.SeenBy = {"5020/1 2"};
  m.Path = {"5020/1"};
  return m;
}

std::string Id(const std::string& serial) { return "<" + serial + "@p0.f1.n5020.z2.fidonet.org>"; }

// ECHO.MSG: files 3, 5 (answering 3), 6 and 10, and entries that are no articles.
// NET.MAIL: one netmail to a point. EMPTY.MSG: none.
class MsgDirReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    test::ResetService(slots);
    slots.shared.settings.WorkPath = dir.Path() + "/";
    echo = dir.File("echo");
    const std::string net = dir.File("netmail"), empty = dir.File("empty");
    ASSERT_TRUE(fixtures::WriteMsgDir(echo, {{3, Echo("three", "00000003"), false},
                                             {5, Echo("five", "00000005", "00000003"), false},
                                             {6, Echo("six", "00000006"), false},
                                             {10, Echo("ten", "0000000a"), false}}));
    // Three entries the service must not count: a directory named like a message, a file too short
    // to be one, and a file without the .msg name. 7 and 8 lie between 6 and 10, so counting
    // either would change the total of 4 in GROUP's reply and stop NEXT short of 10.
    ASSERT_TRUE(fixtures::MakeDirectories(echo + "/7.msg"));
    ASSERT_TRUE(fixtures::WriteWholeFile(echo + "/8.msg", "short"));
    ASSERT_TRUE(fixtures::WriteWholeFile(echo + "/notes.txt", "no article"));
    FixtureMessage mail;
    mail.From = "Olga";
    mail.FromAddr = "1:234/5";
    mail.To = "Boris";
    mail.ToAddr = "2:5020/1.7";
    mail.Subject = "Private";
    mail.MsgId = "1:234/5 12345678";
    mail.Body = {"Hi."};
    ASSERT_TRUE(fixtures::WriteMsgDir(net, {{2, mail, true}}));
    ASSERT_TRUE(fixtures::MakeDirectories(empty));
    slots.shared.settings.AreasBbsPath = dir.File("areas.bbs");
    // These areas carry 0 as their kind, where the JAM and Squish areas of the other test carry
    // '!' and '$'.
    ASSERT_TRUE(fixtures::WriteAreasBbs(slots.shared.settings.AreasBbsPath,
                                        {{0, echo, "ECHO.MSG", ""}, {0, net, "NET.MAIL", ""}, {0, empty, "EMPTY.MSG", ""}}));
    slots.shared.areas = std::make_shared<const AreaList>(LoadAreaList(slots.shared.settings.AreasBbsPath));
    ASSERT_EQ(slots.shared.areas->size(), 3u);
    peer = fake.Accept(slots);
    // Drops what the service sent on accepting the connection; left in place, it would come out in
    // front of the reply to the first command.
    fake.TakeOutput(peer);
  }
  void TearDown() override { unsetenv("TZ"); }

  // Takes the output at once, so that each reply stands apart from the next. The session lives on
  // between calls, and the selected group and current article carry over to the following command.
  Strings Ask(const std::string& command) {
    fake.Arrive(slots, peer, command + "\r\n");
    return Lines(fake.TakeOutput(peer));
  }
  // No output gives an empty string, so a silent command fails its comparison instead of reading
  // the front of an empty vector.
  std::string First(const std::string& command) {
    const Strings reply = Ask(command);
    return reply.empty() ? std::string() : reply.front();
  }
  // The numbers and subjects of an XOVER reply.
  Strings Overview(const std::string& command) {
    Strings shown;
    for (const std::string& line : Ask(command)) {
      const std::size_t tab = line.find('\t');
      // The status line and the final "." hold no tab and are passed over. An article's line is
      // cut before its second tab, leaving "5\tfive" for article 5.
      if (tab != std::string::npos) shown.push_back(line.substr(0, line.find('\t', tab + 1)));
    }
    return shown;
  }

  // Declared first and so destroyed last, after the slots whose areas lie under it.
  fixtures::TempDir dir;
  std::string echo;
  SlotTable slots;
  fixtures::MemoryTransport fake;
  SocketId peer = 0;
};

// The steps share one session, and their order matters. From article 3, LAST finds nothing lower
// and NEXT goes to 5, 6 and 10; the refused NEXT leaves 10 current, so LAST gives 6 and a bare
// ARTICLE serves 6. A look-up by Message-ID answers with the article's number while its group is
// selected, and with 0 from another group.
TEST_F(MsgDirReadingTest, CommandsSeeTheFileNumbersAndSkipTheGaps) {
  const struct {
    std::string command;
    std::string reply;  // the first line of the reply
  } steps[] = {
      {"GROUP ECHO.MSG", "211 4 3 10 ECHO.MSG"},
      {"ARTICLE 1", "423 no such article number in this group"},
      {"ARTICLE 4", "423 no such article number in this group"},
      {"STAT 7", "423 no such article number in this group"},
      {"STAT 8", "423 no such article number in this group"},
      {"HEAD 11", "423 no such article number in this group"},
      {"STAT 3", "223 3 " + Id("00000003") + " article retrieved - request text separately"},
      {"LAST", "422 no previous article in this group"},
      {"NEXT", "223 5 " + Id("00000005") + " article retrieved - request text separately"},
      {"NEXT", "223 6 " + Id("00000006") + " article retrieved - request text separately"},
      {"NEXT", "223 10 " + Id("0000000a") + " article retrieved - request text separately"},
      {"NEXT", "421 no next article in this group"},
      {"LAST", "223 6 " + Id("00000006") + " article retrieved - request text separately"},
      {"ARTICLE", "220 6 " + Id("00000006") + " article retrieved - head and body follow"},
      {"ARTICLE " + Id("00000005"), "220 5 " + Id("00000005") + " article retrieved - head and body follow"},
      {"GROUP EMPTY.MSG", "211 0 0 0 EMPTY.MSG"},
      {"STAT " + Id("0000000a"), "223 0 " + Id("0000000a") + " article retrieved - request text separately"},
      {"GROUP NET.MAIL", "211 1 2 2 NET.MAIL"},
      {"NEXT", "421 no next article in this group"},
  };
  for (const auto& step : steps) EXPECT_EQ(First(step.command), step.reply) << step.command;
  // NET.MAIL is still selected here, so LISTGROUP itself has to change the group and make 3
  // current. The count is 4, the files present, not the 8 numbers from 3 to 10.
  EXPECT_EQ(Ask("LISTGROUP ECHO.MSG"), (Strings{"211 4 3 10 ECHO.MSG list follows", "3", "5", "6", "10", "."}));
  EXPECT_EQ(slots[0].ArticleNo, 3);
  EXPECT_EQ(Ask("LISTGROUP ECHO.MSG 4-6"), (Strings{"211 4 3 10 ECHO.MSG list follows", "5", "6", "."}));
  // LIST ACTIVE gives the last number before the first, the reverse of GROUP, and shows an empty
  // group as 0 1.
  EXPECT_EQ(Ask("LIST ACTIVE *.MSG"), (Strings{"215 list of newsgroups follows", "ECHO.MSG 10 3 y",
                                                "EMPTY.MSG 0 1 y", "."}));
}

TEST_F(MsgDirReadingTest, OverviewListsOnlyTheArticlesThatExist) {
  First("GROUP ECHO.MSG");
  for (int pass = 1; pass <= 2; ++pass) {  // the second from the kept lines
    SCOPED_TRACE(pass);
    EXPECT_EQ(Overview("XOVER 1-"), (Strings{"3\tthree", "5\tfive", "6\tsix",
                                             "10\tten"}));
    // Both ends of the range fall on missing numbers; the articles between them are still listed.
    EXPECT_EQ(Overview("XOVER 4-9"), (Strings{"5\tfive", "6\tsix"}));
    EXPECT_EQ(Overview("XOVER 11-"), Strings{});
  }
  const Strings five = Ask("XOVER 5");
  ASSERT_EQ(five.size(), 3u);
  // The Message-ID and the reference stand in neighbouring fields, so one search between tabs
  // checks both values and their order.
  EXPECT_NE(five[1].find("\t" + Id("00000005") + "\t" + Id("00000003") + "\t"), std::string::npos) << five[1];
  EXPECT_EQ(Ask("XHDR Subject 4-9"), (Strings{"221 header follows", "5 five", "6 six", "."}));
  EXPECT_EQ(Ask("XHDR References 5"), (Strings{"221 header follows", "5 " + Id("00000003"), "."}));
}

TEST_F(MsgDirReadingTest, ArticlesCarryTheStoredTextWithoutKludges) {
  First("GROUP ECHO.MSG");
  const Strings article = Ask("ARTICLE 5");
  ASSERT_FALSE(article.empty());
  EXPECT_NE(std::find(article.begin(), article.end(), "References: " + Id("00000003")), article.end());
  EXPECT_NE(std::find(article.begin(), article.end(), "Text of five."), article.end());
  EXPECT_NE(std::find(article.begin(), article.end(), " * Origin: Home (2:5020/1)"), article.end());
  // Echo sets SeenBy and a MSGID, so the stored file has such lines to leave out. The check above
  // that the reply is not empty matters here: over no lines this loop would pass without testing
  // anything.
  for (const std::string& line : article) {
    EXPECT_EQ(line.find('\x01'), std::string::npos) << line;
    EXPECT_FALSE(line.starts_with("SEEN-BY")) << line;
  }
  // Netmail names the sender at the header's address.
  First("GROUP NET.MAIL");
  const Strings mail = Ask("HEAD 2");
  ASSERT_FALSE(mail.empty());
  EXPECT_NE(std::find(mail.begin(), mail.end(), "From: \"Olga\" <Olga@p0.f5.n234.z1.fidonet.org>"), mail.end())
      << testing::PrintToString(mail);
}

TEST_F(MsgDirReadingTest, TossersChangesAreSeenAtTheNextCommand) {
  First("GROUP ECHO.MSG");
  // Reads the group once before the files change, so that anything kept from this reading would
  // show up as stale in the replies below.
  ASSERT_EQ(Overview("XOVER 1-").size(), 4u);
  // A tosser adds a message in a gap and another after the last, deletes one and rewrites
  // one in place, its size and name kept.
  ASSERT_TRUE(fixtures::WriteMsgDir(echo, {{4, Echo("four", "00000004"), false}, {12, Echo("twelve", "0000000c"), false}}));
  std::filesystem::remove(echo + "/10.msg");
  // Offset 72 is where the subject starts, after the 36-byte sender and recipient names. "THREE"
  // is as long as "three", so the bytes after it stay as they were.
  ASSERT_TRUE(fixtures::PatchBytes(echo + "/3.msg", 72, std::string("THREE", 5)));
  // Four files, two added and one removed, make 5; the last number moves from 10 to 12.
  EXPECT_EQ(First("GROUP ECHO.MSG"), "211 5 3 12 ECHO.MSG");
  EXPECT_EQ(Overview("XOVER 1-"), (Strings{"3\tTHREE", "4\tfour", "5\tfive", "6\tsix", "12\ttwelve"}));
  EXPECT_EQ(First("STAT 10"), "423 no such article number in this group");
  EXPECT_EQ(First("STAT " + Id("0000000c")), "223 12 " + Id("0000000c") + " article retrieved - request text separately");
  // An unknown Message-ID gets 430, where a missing number gets 423.
  EXPECT_EQ(First("STAT " + Id("0000000a")), "430 no such article found");
  // The directory emptied, then gone.
  for (const char* name : {"3", "4", "5", "6", "12"}) std::filesystem::remove(echo + "/" + name + ".msg");
  EXPECT_EQ(First("GROUP ECHO.MSG"), "211 0 0 0 ECHO.MSG");
  EXPECT_EQ(Ask("XOVER 1-"), (Strings{"224 data follows", "."}));
  // The area stays in the list without its directory, and GROUP answers as for an empty one. With
  // no article to make current, NEXT then gets 420, not the 421 given at the last article.
  std::filesystem::remove_all(echo);
  EXPECT_EQ(First("GROUP ECHO.MSG"), "211 0 0 0 ECHO.MSG");
  EXPECT_EQ(First("NEXT"), "420 no current article has been selected");
}

}  // namespace
}  // namespace drav

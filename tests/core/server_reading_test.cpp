// The listing and reading commands against small JAM and Squish bases written for the test:
// LIST, LIST NEWSGROUPS, GROUP, NEXT, ARTICLE, XOVER and XHDR, every stored charset in every
// served one, and connections that end in the middle of their replies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

#include "msgbase/area_list.h"
#include "msgbase/message_id_index.h"
#include "core/charsets.h"
#include "core/encoded_words.h"
#include "ftn/ftn_address.h"
#include "nntp/slots.h"
#include "nntp/connection_events.h"
#include "nntp/group_base.h"
#include "nntp/session.h"
#include "support/ServiceTestSupport.h"
#include "tools/fixtures/MemoryTransport.h"
#include "tools/fixtures/AreasBbsWriter.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/JamWriter.h"
#include "tools/fixtures/SquishWriter.h"
#include "core/settings.h"

namespace drav {
namespace {

using fixtures::FixtureMessage;
using fixtures::MemoryTransport;
using test::Lines;
using Strings = std::vector<std::string>;

// Message() below sets no date, so this is the one the fixture gives by default, and every article
// in these tests carries it.
const char* const Date = "14 Nov 2023 22:13:20 +0000";  // 1700000000 with the zone at UTC

// The number of base files the process has open: no command leaves one open. (The scratch
// files of the kept overview lines stay open, and have no such names.)
std::size_t OpenFileCount() {
  // Goes through the process's descriptors as Linux lists them, one symbolic link each, and counts
  // those whose target has the extension of a JAM or Squish base file. The tests compare the
  // number before and after commands.
  std::size_t count = 0;
  for (const auto& file : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code failed;
    // The error_code form gives an empty path instead of throwing when a link cannot be read; such
    // an entry has no extension and is not counted.
    const std::string extension = std::filesystem::read_symlink(file.path(), failed).extension().string();
    for (const char* base : {".jhr", ".jdx", ".jdt", ".sqd", ".sqi"}) count += extension == base ? 1 : 0;
  }
  return count;
}

// Fills the fields the head and body tests look at. An empty fromAddr, msgId or origin is how a
// case leaves that source of the sender's address out.
FixtureMessage Message(std::string from, std::string fromAddr, std::string msgId,
                       std::string subject, Strings body = {"Text."}, std::string origin = "") {
  FixtureMessage m;
  m.From = std::move(from);
  m.FromAddr = std::move(fromAddr);
  m.MsgId = std::move(msgId);
  m.Subject = std::move(subject);
  m.Body = std::move(body);
  m.Origin = std::move(origin);
  m.SeenBy = {"5020/1 2"};
  m.Path = {"5020/1"};
  return m;
}

// RU.TEST (JAM): nine articles covering the ways a sender address is found; article 8 is
// deleted (its index record holds -1). RU.OLD (Squish): three. RU.EMPTY: none. RU.BROKEN:
// its header file is gone.
std::vector<FixtureMessage> TestArticles() {
  std::vector<FixtureMessage> m;
  // Article 1. The lines "." and "..two" must have their leading dot doubled on the wire, and the
  // last line is stored in CP866 so that the code page test can follow it into each served
  // charset.
  m.push_back(Message("Ivan Petrov", "2:5020/1", "2:5020/1 0001", "Hello",
                      {"First line", ".", "..two", "\xAF\xE0\xA8\xA2\xA5\xE2"}, "Home (2:5020/1)"));
  m.push_back(Message("Ivan Petrov", "2:5020/2", "2:5020/2 0002", "Re: Hello"));
  // Article 2 has several possible sender addresses. The tests expect this one in From, ahead of
  // both its own FromAddr and RfcReplyTo.
  m.back().ReplyAddr = "ivan@example.org";
  m.back().RfcReplyTo = "other@example.org";
  // A link to article number 1, which is served as that article's Message-ID in References.
  m.back().ReplyTo = 1;
  // Article 3 has no sender address, so it comes from the MSGID: 1:234/5.6 becomes
  // p6.f5.n234.z1.fidonet.org.
  m.push_back(Message("Anna Maria", "", "1:234/5.6 0003", "No address"));
  // Article 4 has neither a sender address nor a usable address in its MSGID, so the origin line
  // gives it. The text has two pairs of parentheses, and the last one counts.
  m.push_back(Message("Origin Only", "", "garbage 0004", "From origin", {"Body"},
                      "Home (Town) (1:234/5.6)"));
  // Article 5 has no origin either, so the first word of the MSGID is used as it stands:
  // No.Origin@garbage.
  m.push_back(Message("No Origin", "", "garbage 0005", "Nothing"));
  // Article 6 has a blank after the closing parenthesis of its origin. The address found is then
  // empty, and From ends in "@>" without falling back to the MSGID.
  m.push_back(Message("Empty Origin", "", "garbage 0006", "Blank", {"Body"}, "Home (1:234/7) "));
  // Article 7 stores line breaks and a TAB inside header fields, where they could split a head
  // line or an overview field.
  m.push_back(Message("Evil\rName", "2:5020/7", "2:5020/7 0007", "Bad\r\nSubject\tX"));
  m.push_back(Message("Deleted", "2:5020/8", "2:5020/8 0008", "Gone"));
  // Article 9 has no MSGID, which gives the Message-ID "<@>", and an empty subject, which XHDR and
  // HDR treat differently.
  m.push_back(Message("Last One", "2:5020/9", "", ""));
  return m;
}

class ReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    test::ResetService(slots);
    const std::string test = dir.File("rutest"), old = dir.File("ruold");
    const std::string empty = dir.File("ruempty"), broken = dir.File("rubroken");
    fixtures::JamLayout layout;
    ASSERT_TRUE(fixtures::WriteJamBase(test, TestArticles(), &layout));
    ASSERT_TRUE(fixtures::PatchU32(test + ".jdx", 8 * 7 + 4, 0xFFFFFFFFu));
    std::vector<FixtureMessage> old3 = {
        Message("Old Timer", "2:5020/3", "2:5020/3 0101", "Squish one", {"A", "B"}, "Old (2:5020/3)"),
        Message("Old Timer", "2:5020/3", "", "Squish two"),
        Message("Old Timer", "2:5020/3", "2:5020/3 0103", "Squish three")};
    old3[2].Reply = "2:5020/3 0101";
    ASSERT_TRUE(fixtures::WriteSquishBase(old, old3));
    ASSERT_TRUE(fixtures::WriteJamBase(empty, {}));
    ASSERT_TRUE(fixtures::WriteJamBase(broken, TestArticles()));
    std::filesystem::remove(broken + ".jhr");
    slots.shared.settings.FidoAddress = "2:5020/9999.99";  // the gate, in the Path of every article
    slots.shared.settings.AreasBbsPath = dir.File("areas.bbs");
    ASSERT_TRUE(fixtures::WriteAreasBbs(slots.shared.settings.AreasBbsPath, {{'!', test, "RU.TEST", ""},
                                                                {'$', old, "RU.OLD", ""},
                                                                {'!', empty, "ru.empty", ""},
                                                                {'!', broken, "RU.BROKEN", ""}}));
    slots.shared.areas = std::make_shared<const AreaList>(LoadAreaList(slots.shared.settings.AreasBbsPath));
    ASSERT_EQ(slots.shared.areas->size(), 4u);
    peer = Connect();
  }
  void TearDown() override { unsetenv("TZ"); }

  // Accepts one more connection and drops its greeting. SetUp makes the first one, which the tests
  // find in slots[0].
  SocketId Connect() {
    const SocketId socket = fake.Accept(slots);
    fake.TakeOutput(socket);
    return socket;
  }
  Strings Ask(const std::string& command, SocketId socket = 0) {
    // 0 stands for the fixture's own peer, so most tests can leave the socket out.
    if (socket == 0) socket = peer;
    fake.Arrive(slots, socket, command + "\r\n");
    return Lines(fake.TakeOutput(socket));
  }
  std::string First(const std::string& command) {
    const Strings reply = Ask(command);
    return reply.empty() ? std::string() : reply.front();
  }
  // The value of a header line of an ARTICLE reply.
  std::string Header(const Strings& reply, const std::string& name) {
    for (const std::string& line : reply) {
      // Stops at the blank line after the head, so a body line that looks like a header is never
      // taken for one.
      if (line.empty()) break;
      if (line.starts_with(name + ": ")) return line.substr(name.size() + 2);
    }
    return "(none)";
  }
  // The size of an article in an ARTICLE reply as overview gives it: its lines with CR LF,
  // before the dots doubled on the wire.
  static std::string ArticleBytes(const Strings& reply) {
    std::size_t bytes = 0;
    // Leaves out the status line and the closing dot. A stored "..two" arrives as "...two", 6
    // characters: 6 + 2 for CR LF - 1 for the doubled dot gives 7, the size before sending.
    for (std::size_t i = 1; i + 1 < reply.size(); ++i) bytes += reply[i].size() + 2 - (reply[i].starts_with("..") ? 1 : 0);
    return std::to_string(bytes);
  }

  fixtures::TempDir dir;
  SlotTable slots;
  MemoryTransport fake;
  SocketId peer = 0;
};

TEST_F(ReadingTest, ListingsShowEveryArea) {
  for (bool post : {true, false}) {
    SCOPED_TRACE(post ? "post right" : "no post right");
    slots[0].PostAllowed = post;
    const std::string y = post ? " y" : " n";
    EXPECT_EQ(Ask("LIST"), (Strings{"215 list of newsgroups follows", "RU.TEST 9 1" + y,
                                    "RU.OLD 3 1" + y, "RU.EMPTY 0 1" + y, "RU.BROKEN -1 1" + y,
                                    "."}));
    // RU.BROKEN matches the pattern too, but LIST NEWSGROUPS leaves out an area whose base cannot
    // be opened, while LIST above shows it with -1.
    EXPECT_EQ(Ask("LIST NEWSGROUPS ru.*"),
              (Strings{"215 list of newsgroups follows", "RU.TEST\tru.test", "RU.OLD\tru.old",
                       "RU.EMPTY\tru.empty", "."}));
  }
}

TEST_F(ReadingTest, ListingsLeaveTheSelectedGroupAlone) {
  First("GROUP RU.OLD");
  First("ARTICLE 2");
  Ask("LIST");
  Ask("LIST NEWSGROUPS");
  EXPECT_EQ(slots[0].Group, "RU.OLD");
  EXPECT_EQ(slots[0].ArticleNo, 2);
  // The listings opened other bases in between. ARTICLE without a number must still read article 2
  // of RU.OLD and not something left over from the listing.
  EXPECT_TRUE(First("ARTICLE").starts_with("220 2 "));
}

// A reload in the middle of a listing replaces the list in force; the listing goes on over
// the list it began with, and the next one shows the new list.
TEST_F(ReadingTest, ListingKeepsTheAreaListItBeganWith) {
  // Keeps the old list at hand, so the reload can be built from its first area.
  const AreaListSnapshot before = slots.shared.areas;
  // The reload comes while the listing waits for its output to drain, after its first group.
  fake.Peer(peer).sendLimit = 10;
  fake.Arrive(slots, peer, "LIST\r\n");
  // The reload tests nothing unless the listing is still under way here, so a listing that has
  // already finished stops the test.
  ASSERT_TRUE(slots[0].Busy);
  // Replaces the shared pointer and leaves the old list as it was. The running listing has to hold
  // its own reference to go on over all four areas.
  slots.shared.areas = std::make_shared<const AreaList>(std::vector<Area>{before->Areas().front()});
  for (int i = 0; i < 100 && slots[0].Busy; ++i) fake.Drain(slots, peer);
  EXPECT_EQ(Lines(fake.TakeOutput(peer)), (Strings{"215 list of newsgroups follows", "RU.TEST 9 1 y", "RU.OLD 3 1 y",
                                                   "RU.EMPTY 0 1 y", "RU.BROKEN -1 1 y", "."}));
  // The largest size_t takes the send limit off again, because Ask expects the whole reply at
  // once.
  fake.Peer(peer).sendLimit = static_cast<std::size_t>(-1);
  EXPECT_EQ(Ask("LIST"), (Strings{"215 list of newsgroups follows", "RU.TEST 9 1 y", "."}));
}

struct Step {
  std::string command;
  std::string reply;  // the first line of the reply
};

// The Message-ID every command serves for a message without MSGID.
std::string ContentId(const std::string& path, char kind, std::int32_t article, const char* tag) {
  BaseReader base(path, ReadMode::AsAsked);
  return StoredMessageId(base, kind, ArticleOffset(base, kind, article), tag, "", "");
}

TEST_F(ReadingTest, GroupNextAndArticleMoveTheCurrentArticle) {
  const std::string nine = ContentId(dir.File("rutest"), 'J', 9, "RU.TEST");
  const std::string oldTwo = ContentId(dir.File("ruold"), 'S', 2, "RU.OLD");
  const Step steps[] = {
      {"GROUP", "411 no such newsgroup"},
      {"GROUP   ", "411 no such newsgroup"},
      {"NEXT", "412 no newsgroup selected"},
      {"ARTICLE 1", "412 no newsgroup has been selected"},
      {"LAST", "412 no newsgroup selected"},
      {"STAT <0001@p0.f1.n5020.z2.fidonet.org>", "223 0 <0001@p0.f1.n5020.z2.fidonet.org> article retrieved - request text separately"},
      {"HEAD <nope@example.org>", "430 no such article found"},
      {"group ru.test", "211 9 1 9 RU.TEST"},
      {"LAST", "422 no previous article in this group"},
      {"ARTICLE", "220 1 <0001@p0.f1.n5020.z2.fidonet.org> article retrieved - head and body follow"},
      {"NEXT", "223 2 <0002@p0.f2.n5020.z2.fidonet.org> article retrieved - request text separately"},
      {"ARTICLE 7", "220 7 <0007@p0.f7.n5020.z2.fidonet.org> article retrieved - head and body follow"},
      {"NEXT", "223 9 " + nine + " article retrieved - request text separately"},
      {"NEXT", "421 no next article in this group"},
      {"ARTICLE", "220 9 " + nine + " article retrieved - head and body follow"},
      {"ARTICLE 8", "423 no such article number in this group"},
      {"NEXT", "223 9 " + nine + " article retrieved - request text separately"},
      {"ARTICLE 30", "423 no such article number in this group"},
      {"NEXT", "421 no next article in this group"},
      {"ARTICLE", "423 no such article number in this group"},
      {"ARTICLE <0001@p0.f1.n5020.z2.fidonet.org>", "220 1 <0001@p0.f1.n5020.z2.fidonet.org> article retrieved - head and body follow"},
      {"NEXT", "421 no next article in this group"},
      {"BODY <0101@p0.f3.n5020.z2.fidonet.org>", "222 0 <0101@p0.f3.n5020.z2.fidonet.org> article retrieved - body follows"},
      {"STAT <0001@P0.F1.N5020.Z2.FIDONET.ORG>", "430 no such article found"},
      {"ARTICLES", "423 no such article number in this group"},
      {"ARTICLE 0", "423 no such article number in this group"},
      {"ARTICLE 3", "220 3 <0003@p6.f5.n234.z1.fidonet.org> article retrieved - head and body follow"},
      {"LAST", "223 2 <0002@p0.f2.n5020.z2.fidonet.org> article retrieved - request text separately"},
      {"LAST", "223 1 <0001@p0.f1.n5020.z2.fidonet.org> article retrieved - request text separately"},
      {"LAST", "422 no previous article in this group"},
      {"HEAD 3", "221 3 <0003@p6.f5.n234.z1.fidonet.org> article retrieved - head follows"},
      {"BODY", "222 3 <0003@p6.f5.n234.z1.fidonet.org> article retrieved - body follows"},
      {"STAT 8", "423 no such article number in this group"},
      {"STAT", "423 no such article number in this group"},
      {"STAT 3", "223 3 <0003@p6.f5.n234.z1.fidonet.org> article retrieved - request text separately"},
      {"NEXT", "223 4 <0004@garbage> article retrieved - request text separately"},
      {"GROUP NO.SUCH", "411 no such newsgroup"},
      {"ARTICLE", "220 4 <0004@garbage> article retrieved - head and body follow"},
      {"ARTICLE -2147483648", "423 no such article number in this group"},
      {"NEXT", "223 1 <0001@p0.f1.n5020.z2.fidonet.org> article retrieved - request text separately"},
      {"ARTICLE 2147483647", "423 no such article number in this group"},
      {"NEXT", "421 no next article in this group"},
      {"GROUP RU.TEST", "211 9 1 9 RU.TEST"},
      {"NEXT", "223 2 <0002@p0.f2.n5020.z2.fidonet.org> article retrieved - request text separately"},
      {"GROUP RU.OLD", "211 3 1 3 RU.OLD"},
      {"STAT", "223 1 <0101@p0.f3.n5020.z2.fidonet.org> article retrieved - request text separately"},
      {"ARTICLE 4", "423 no such article number in this group"},
      {"ARTICLE 2", "220 2 " + oldTwo + " article retrieved - head and body follow"},
      {"NEXT", "223 3 <0103@p0.f3.n5020.z2.fidonet.org> article retrieved - request text separately"},
      {"NEXT", "421 no next article in this group"},
      {"STAT <0101@p0.f3.n5020.z2.fidonet.org>", "223 1 <0101@p0.f3.n5020.z2.fidonet.org> article retrieved - request text separately"},
      {"LAST", "223 2 " + oldTwo + " article retrieved - request text separately"},
      {"ARTICLE " + nine, "220 0 " + nine + " article retrieved - head and body follow"},
      {"GROUP RU.EMPTY", "211 0 0 0 RU.EMPTY"},
      {"ARTICLE", "420 no current article has been selected"},
      {"NEXT", "420 no current article has been selected"},
      {"ARTICLE 1", "423 no such article number in this group"},
      {"GROUP ru.broken", "211 0 0 0 RU.BROKEN"},
      {"ARTICLE 1", "423 no such article number in this group"},
  };
  for (const Step& step : steps) EXPECT_EQ(First(step.command), step.reply) << step.command;
  EXPECT_EQ(slots[0].Group, "RU.BROKEN");
  EXPECT_EQ(slots[0].ArticleNo, 1);
}

TEST_F(ReadingTest, ArticleServesHeadAndBodyInTheServedCodePage) {
  struct CodePageCase {
    ArticleEncoding encoding;
    const char* charset;
    const char* word;  // the body's last line
  } cases[] = {
      {ArticleEncoding::Koi8R, "koi8-r", "\xD0\xD2\xC9\xD7\xC5\xD4"},
      {ArticleEncoding::Win1251, "Windows-1251", "\xEF\xF0\xE8\xE2\xE5\xF2"},
      {ArticleEncoding::Utf8, "utf-8", "привет"},
  };
  for (const CodePageCase& c : cases) {
    SCOPED_TRACE(c.charset);
    slots.shared.settings.Encoding = c.encoding;
    First("GROUP RU.TEST");
    EXPECT_EQ(Ask("ARTICLE 1"),
              (Strings{"220 1 <0001@p0.f1.n5020.z2.fidonet.org> article retrieved - head and body follow",
                       "Path: p99.f9999.n5020.z2.fidonet.org!not-for-mail",
                       "From: \"Ivan Petrov\" <Ivan.Petrov@p0.f1.n5020.z2.fidonet.org>",
                       "X-Comment-To: All",
                       "Subject: Hello",
                       "Newsgroups: RU.TEST",
                       "Message-ID: <0001@p0.f1.n5020.z2.fidonet.org>",
                       std::string("Date: ") + Date,
                       "MIME-Version: 1.0",
                       std::string("Content-Type: text/plain; charset=") + c.charset,
                       "Content-Transfer-Encoding: 8bit",
                       "Lines: 7",
                       "",
                       "Ivan Petrov wrote to All:",
                       "",
                       "First line",
                       "..",
                       "...two",
                       c.word,
                       " * Origin: Home (2:5020/1)",
                       "."}));
    EXPECT_TRUE(slots[0].Text.empty());
    EXPECT_FALSE(slots[0].Reply.Running());
  }
}

// The head fields of each article as ARTICLE, XOVER and XHDR give them.
TEST_F(ReadingTest, SenderAddressAndMessageIdForms) {
  struct HeadCase {
    const char* group;
    int article;
    std::string from;  // ARTICLE's From, and XOVER's and XHDR's
    std::string messageId;
  } cases[] = {
      {"RU.TEST", 2, "\"Ivan Petrov\" <ivan@example.org>", "<0002@p0.f2.n5020.z2.fidonet.org>"},
      {"RU.TEST", 3, "\"Anna Maria\" <Anna.Maria@p6.f5.n234.z1.fidonet.org>", "<0003@p6.f5.n234.z1.fidonet.org>"},
      {"RU.TEST", 4, "\"Origin Only\" <Origin.Only@p6.f5.n234.z1.fidonet.org>", "<0004@garbage>"},
      {"RU.TEST", 5, "\"No Origin\" <No.Origin@garbage>", "<0005@garbage>"},
      {"RU.TEST", 6, "\"Empty Origin\" <Empty.Origin@unknown.invalid>", "<0006@garbage>"},
      {"RU.TEST", 7, "\"Evil Name\" <Evil.Name@p0.f7.n5020.z2.fidonet.org>", "<0007@p0.f7.n5020.z2.fidonet.org>"},
      {"RU.TEST", 9, "\"Last One\" <Last.One@p0.f9.n5020.z2.fidonet.org>", ContentId(dir.File("rutest"), 'J', 9, "RU.TEST")},
      {"RU.OLD", 1, "\"Old Timer\" <Old.Timer@p0.f3.n5020.z2.fidonet.org>", "<0101@p0.f3.n5020.z2.fidonet.org>"},
      {"RU.OLD", 2, "\"Old Timer\" <Old.Timer@unknown.invalid>", ContentId(dir.File("ruold"), 'S', 2, "RU.OLD")},
  };
  for (const HeadCase& c : cases) {
    const std::string n = std::to_string(c.article);
    SCOPED_TRACE(std::string(c.group) + " " + n);
    First(std::string("GROUP ") + c.group);
    const Strings article = Ask("ARTICLE " + n);
    EXPECT_EQ(Header(article, "From"), c.from);
    EXPECT_EQ(Header(article, "Message-ID"), c.messageId);
    EXPECT_EQ(Header(article, "Date"), Date);
    EXPECT_EQ(Ask("XHDR FROM " + n), (Strings{"221 header follows", n + " " + c.from, "."}));
    const Strings overview = Ask("XOVER " + n);
    ASSERT_EQ(overview.size(), 3u);
    EXPECT_TRUE(overview[1].starts_with(n + "\t")) << overview[1];
    EXPECT_NE(overview[1].find("\t" + c.from + "\t" + Date + "\t" + c.messageId + "\t"),
              std::string::npos)
        << overview[1];
  }
}

// The Path begins with the gate's domain; a gate without an FTN address has none, and the
// Path is its tail alone, never one with an empty first identity.
TEST_F(ReadingTest, PathWithoutAGateAddressIsItsTailAlone) {
  for (const char* address : {"", "fido.example"}) {
    SCOPED_TRACE(address);
    slots.shared.settings.FidoAddress = address;
    First("GROUP RU.TEST");
    EXPECT_EQ(Header(Ask("HEAD 1"), "Path"), "not-for-mail");
    EXPECT_EQ(Ask("XHDR PATH 1"), (Strings{"221 header follows", "1 not-for-mail", "."}));
  }
}

TEST_F(ReadingTest, StoredLineBreaksNeverReachTheWire) {
  First("GROUP RU.TEST");
  const Strings article = Ask("ARTICLE 7");
  EXPECT_EQ(Header(article, "Subject"), "Bad  Subject\tX");
  EXPECT_EQ(article[13], "Evil Name wrote to All:");
  EXPECT_EQ(Ask("XOVER 7"),
            (Strings{"224 data follows",
                     "7\tBad  Subject X\t\"Evil Name\" <Evil.Name@p0.f7.n5020.z2.fidonet.org>\t" +
                         std::string(Date) + "\t<0007@p0.f7.n5020.z2.fidonet.org>\t\t" + ArticleBytes(article) + "\t3",
                     "."}));
  EXPECT_EQ(Ask("XHDR SUBJECT 7"), (Strings{"221 header follows", "7 Bad  Subject\tX", "."}));
}

TEST_F(ReadingTest, OverviewLinesOverRanges) {
  First("GROUP RU.TEST");
  const std::string bytes1 = ArticleBytes(Ask("ARTICLE 1"));
  const std::string bytes2 = ArticleBytes(Ask("ARTICLE 2"));
  EXPECT_EQ(Ask("XOVER 1-2"),
            (Strings{"224 data follows",
                     "1\tHello\t\"Ivan Petrov\" <Ivan.Petrov@p0.f1.n5020.z2.fidonet.org>\t" + std::string(Date) +
                         "\t<0001@p0.f1.n5020.z2.fidonet.org>\t\t" + bytes1 + "\t7",
                     "2\tRe: Hello\t\"Ivan Petrov\" <ivan@example.org>\t" + std::string(Date) +
                         "\t<0002@p0.f2.n5020.z2.fidonet.org>\t<0001@p0.f1.n5020.z2.fidonet.org>\t" + bytes2 + "\t3",
                     "."}));
  // A range that does not parse is refused; one without articles gives XOVER no lines and
  // OVER a refusal.
  struct RangeCase {
    const char* range;
    std::vector<int> articles;
    bool parses = true;
  } cases[] = {
      {"5", {5}},           {"7-30", {7, 9}},      {"0-2", {1, 2}},       {"5-", {5, 6, 7, 9}},
      {"-5", {}, false},    {"5-3", {}},           {"A-B", {}, false},    {"8", {}},
      {"1-2-3", {}, false}, {"-2147483648-2147483647", {}, false},        {"9-2147483647", {9}},
      {"abc", {}, false},   {"9-9999999999999999", {9}},                  {"1-12345678901234567", {}, false},
      {"+1", {}, false},    {"1- 2", {}, false},   {"30-", {}},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.range);
    for (const char* command : {"XOVER ", "OVER "}) {
      const bool xover = command[0] == 'X';
      Strings numbers;
      const Strings reply = Ask(command + std::string(c.range));
      if (!c.parses) {
        EXPECT_EQ(reply, Strings{"501 syntax error"});
        continue;
      }
      if (!xover && c.articles.empty()) {
        EXPECT_EQ(reply, Strings{"423 no articles in that range"});
        continue;
      }
      EXPECT_EQ(reply.front(), xover ? "224 data follows" : "224 overview information follows");
      for (std::size_t i = 1; i + 1 < reply.size(); ++i) {
        numbers.push_back(reply[i].substr(0, reply[i].find('\t')));
        EXPECT_EQ(std::count(reply[i].begin(), reply[i].end(), '\t'), 7) << reply[i];
      }
      Strings expected;
      for (int n : c.articles) expected.push_back(std::to_string(n));
      EXPECT_EQ(numbers, expected);
    }
  }
  First("GROUP RU.OLD");
  const Strings squish = Ask("XOVER 1-3");
  ASSERT_EQ(squish.size(), 5u);
  EXPECT_EQ(squish[1], "1\tSquish one\t\"Old Timer\" <Old.Timer@p0.f3.n5020.z2.fidonet.org>\t" + std::string(Date) +
                           "\t<0101@p0.f3.n5020.z2.fidonet.org>\t\t" + ArticleBytes(Ask("ARTICLE 1")) + "\t5");
  // A Squish message's REPLY kludge threads it.
  EXPECT_NE(squish[3].find("\t<0101@p0.f3.n5020.z2.fidonet.org>\t"), std::string::npos) << squish[3];
  First("GROUP RU.BROKEN");
  EXPECT_EQ(Ask("XOVER 1-3"), (Strings{"224 data follows", "."}));
}

TEST_F(ReadingTest, HeaderValuesOverRanges) {
  First("GROUP RU.TEST");
  const std::string hdr = "225 headers follow";
  const std::string xhdr = "221 header follows";
  struct HeaderCase {
    const char* command;
    Strings reply;  // the status line and the lines after it, without "."; a refusal alone
  } cases[] = {
      {"XHDR SUBJECT 1-3", {xhdr, "1 Hello", "2 Re: Hello", "3 No address"}},
      {"xhdr subject 8-20", {xhdr, "9 (no subject)"}},  // article 9 has an empty subject
      {"XHDR LINES 1-2", {xhdr, "1 7", "2 3"}},
      {"XHDR :lines 1-2", {xhdr, "1 7", "2 3"}},
      {"XHDR MESSAGE-ID 4", {xhdr, "4 <0004@garbage>"}},
      {"XHDR NEWSGROUPS 7-9", {xhdr, "7 RU.TEST", "9 RU.TEST"}},
      {"XHDR DATE 9", {xhdr, std::string("9 ") + Date}},
      {"XHDR REFERENCES 1-3", {xhdr, "2 <0001@p0.f1.n5020.z2.fidonet.org>"}},
      {"XHDR PATH 1", {xhdr, "1 p99.f9999.n5020.z2.fidonet.org!not-for-mail"}},
      {"XHDR X-UNKNOWN 1-3", {xhdr}},
      {"XHDR SUBJECT <0001@p0.f1.n5020.z2.fidonet.org>", {xhdr, "0 Hello"}},
      {"HDR Subject 8-9", {hdr, "9 (no subject)"}},
      {"HDR references 1-2", {hdr, "1 ", "2 <0001@p0.f1.n5020.z2.fidonet.org>"}},
      {"HDR x-unknown 1", {hdr, "1 "}},
      {"HDR subject <0101@p0.f3.n5020.z2.fidonet.org>", {hdr, "0 Squish one"}},
      // The current article, which GROUP made the first one.
      {"XHDR SUBJECT", {xhdr, "1 Hello"}},
      {"HDR Subject", {hdr, "1 Hello"}},
      // No header name, or a range that does not parse.
      {"XHDR", {"501 syntax error"}},
      {"HDR", {"501 syntax error"}},
      {"XHDR SUBJECT A-B", {"501 syntax error"}},
      {"HDR Subject -5", {"501 syntax error"}},
      // A range without articles: XHDR answers its code with no lines, HDR refuses.
      {"XHDR SUBJECT 8", {xhdr}},
      {"XHDR SUBJECT 10-", {xhdr}},
      {"HDR Subject 8", {"423 no articles in that range"}},
      {"HDR Subject 5-3", {"423 no articles in that range"}},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.command);
    Strings expected = c.reply;
    if (expected.front().starts_with("22")) expected.push_back(".");
    EXPECT_EQ(Ask(c.command), expected);
  }
  EXPECT_EQ(Ask("HDR :bytes <no@such>"), Strings{"430 no such article found"});
  First("ARTICLE 2");
  EXPECT_EQ(Ask("XHDR :bytes"), (Strings{xhdr, "2 " + ArticleBytes(Ask("ARTICLE 2")), "."}));
  EXPECT_EQ(Ask("XHDR BYTES 2"), (Strings{xhdr, "2 " + ArticleBytes(Ask("ARTICLE 2")), "."}));
  // A current article the base does not hold: OVER and HDR say so, XOVER and XHDR give no lines.
  EXPECT_EQ(First("ARTICLE 8"), "423 no such article number in this group");
  EXPECT_EQ(Ask("OVER"), Strings{"420 current article number is invalid"});
  EXPECT_EQ(Ask("HDR Subject"), Strings{"420 current article number is invalid"});
  EXPECT_EQ(Ask("XOVER"), (Strings{"224 data follows", "."}));
  EXPECT_EQ(Ask("XHDR Subject"), (Strings{xhdr, "."}));
  First("GROUP RU.OLD");
  EXPECT_EQ(Ask("XHDR SUBJECT 2-5"), (Strings{xhdr, "2 Squish two", "3 Squish three", "."}));
}

// How a message declares the charset of its text: the charset named, and where the CHRS
// kludge stands (none, in the header: a JAM subfield or Squish control information, or a
// kludge line of the text); what it says, in UTF-8, stored in the charset the kludge names.
enum class ChrsPlace { None, Header, Text };
// chrs is what follows "CHRS: " and place says where it is written. stored is the charset the
// bytes are really in, which the test also uses to build them from the UTF-8 texts.
struct StoredKind {
  const char* name;
  std::string chrs;
  ChrsPlace place;
  Charset stored;
  std::string from, subject, line;  // UTF-8; all in the stored charset
};

// Names that are not known, such as KOI8-U, and a missing kludge both fall back to CP866, so these
// rows are stored in it. The leading blank and small letters of " utf-8 4" must not keep the
// charset from being recognised.
const StoredKind StoredKinds[] = {
    {"none", "", ChrsPlace::None, Charset::Cp866, "Иван Петров", "Привет, Нина", "Ёлка №5 ╔═╗ √"},
    {"CP866", "CP866 2", ChrsPlace::Header, Charset::Cp866, "Иван Петров", "Нина", "Ёлка ░▒▓"},
    {"IBMPC in the text", "IBMPC 2", ChrsPlace::Text, Charset::Cp866, "Иван", "Ёж", "Ёж"},
    {"+7_FIDO", "+7_FIDO", ChrsPlace::Header, Charset::Cp866, "Анна", "Щи", "Щи"},
    {"KOI8-R", "KOI8-R 2", ChrsPlace::Header, Charset::Koi8R, "Ёжик Н", "Ёжик в тумане ═", "Ёжик ▓"},
    {"CP1251", "CP1251 2", ChrsPlace::Header, Charset::Win1251, "Олег", "«Ёлка» — €5 №", "«Ёлка» — €5 №"},
    {"LATIN-1", "LATIN-1 2", ChrsPlace::Header, Charset::Latin1, "José Núñez", "Café «crème» ½", "Æble"},
    {"ISO-8859-5", "ISO-8859-5 3", ChrsPlace::Header, Charset::Iso8859_5, "Щукин", "Щука §", "Щука №"},
    {"UTF-8", "UTF-8 4", ChrsPlace::Header, Charset::Utf8, "Юрий “Юра” Ли", "Привет “мир” 漢字 ━",
     "Привет “мир” 漢字 ━"},
    {"utf-8 in the text", " utf-8 4", ChrsPlace::Text, Charset::Utf8, "Юрий", "€ и ½", "€ и ½"},
    {"ASCII", "ASCII 1", ChrsPlace::Header, Charset::Ascii, "Plain Name", "plain subject", "plain text"},
    {"unknown", "KOI8-U 2", ChrsPlace::Header, Charset::Cp866, "Иван", "Нина", "Ёлка"},
    {"line breaks", "CP866 2", ChrsPlace::Header, Charset::Cp866, "Иван\rПетров", "При\r\nвет", "Ёлка"},
};

// The head value of a reply's head line with its continuation lines joined to it.
std::string UnfoldedHeader(const Strings& reply, const std::string& name) {
  // Starts after the status line and ends at the blank line, so only the head is searched.
  for (std::size_t i = 1; i < reply.size() && !reply[i].empty(); ++i) {
    if (!reply[i].starts_with(name + ": ")) continue;
    // The continuation lines are added with their leading blank, which is how the value reads on
    // one line in XOVER and XHDR.
    std::string value = reply[i].substr(name.size() + 2);
    while (i + 1 < reply.size() && reply[i + 1].starts_with(" ")) value += reply[++i];
    return value;
  }
  return "(none)";
}

// Every stored kind of text in every served charset, lossless or not, in a JAM and a Squish
// base: ARTICLE's head has the subject and the sender's name as encoded words that decode
// to what was stored: of the served charset where it holds them whole, else of UTF-8 when
// lossless, else of the served charset with look-alikes; its lines of encoded words are
// folded; its body is in the served charset, or in UTF-8 when lossless and the served one
// cannot hold all of it. XOVER and XHDR give the same values on one line, and the
// Message-ID leads back to the article. A CHRS line of the text names the text's charset
// only: the header fields, which every command reads without the text, stay CP866 then.
TEST_F(ReadingTest, StoredCharsetsInEveryServedCharset) {
  std::vector<FixtureMessage> messages;
  for (const StoredKind& kind : StoredKinds) {
    FixtureMessage m = Message(FromUtf8(kind.from, kind.stored), "2:5020/1",
                               "2:5020/1 " + std::to_string(messages.size() + 1), FromUtf8(kind.subject, kind.stored),
                               {FromUtf8(kind.line, kind.stored)}, "Home (2:5020/1)");
    m.To = FromUtf8("Всем", kind.stored);  // "????" where the stored charset has no Cyrillic
    if (kind.place == ChrsPlace::Header) m.Kludges.push_back("CHRS: " + kind.chrs);
    if (kind.place == ChrsPlace::Text) m.Body.insert(m.Body.begin(), "\x01" "CHRS: " + kind.chrs);
    messages.push_back(m);
  }
  const std::string jam = dir.File("chrsjam"), squish = dir.File("chrssquish");
  ASSERT_TRUE(fixtures::WriteJamBase(jam, messages));
  ASSERT_TRUE(fixtures::WriteSquishBase(squish, messages));
  slots.shared.areas = std::make_shared<const AreaList>(
      std::vector<Area>{{"CHRS.JAM", jam, 'J'}, {"CHRS.SQUISH", squish, 'S'}});
  const struct {
    ArticleEncoding encoding;
    Charset served;
    const char* charsetName;
  } servedCharsets[] = {{ArticleEncoding::Koi8R, Charset::Koi8R, "koi8-r"},
                        {ArticleEncoding::Win1251, Charset::Win1251, "Windows-1251"},
                        {ArticleEncoding::Utf8, Charset::Utf8, "utf-8"}};
  // What a reader gets of a name or subject: the served charset's own characters and
  // look-alikes, line breaks as blanks.
  const auto asServed = [](std::string utf8, Charset served) {
    std::replace(utf8.begin(), utf8.end(), '\r', ' ');
    std::replace(utf8.begin(), utf8.end(), '\n', ' ');
    return ToUtf8(FromUtf8(utf8, served), served);
  };
  for (const auto& served : servedCharsets) {
    for (const bool lossless : {false, true}) {
      slots.shared.settings.Encoding = served.encoding;
      slots.shared.settings.LosslessArticles = lossless;
      // The charset a value or the body goes out in.
      const auto charsetFor = [&](std::initializer_list<std::string> utf8) {
        for (const std::string& text : utf8) {
          if (lossless && !HoldsWhole(text, Charset::Utf8, served.served)) return Charset::Utf8;
        }
        return served.served;
      };
      for (const char* group : {"CHRS.JAM", "CHRS.SQUISH"}) {
        First(std::string("GROUP ") + group);
        for (std::size_t i = 0; i < std::size(StoredKinds); ++i) {
          const StoredKind& kind = StoredKinds[i];
          const std::string n = std::to_string(i + 1);
          SCOPED_TRACE(std::string(group) + " " + served.charsetName + " " + kind.name + (lossless ? " lossless" : ""));
          const Strings article = Ask("ARTICLE " + n);
          ASSERT_GT(article.size(), 14u);
          // What the stored header fields say in the charset they are read in.
          const Charset fields = kind.place == ChrsPlace::Text ? Charset::Cp866 : kind.stored;
          const auto stored = [&](const std::string& utf8) { return ToUtf8(FromUtf8(utf8, kind.stored), fields); };
          const std::string sender = asServed(stored(kind.from), Charset::Utf8);
          const std::string addressee = ToUtf8(messages[i].To, fields);
          const std::string line = ToUtf8(FromUtf8(kind.line, kind.stored), kind.stored);
          const Charset body = charsetFor({sender, addressee, line});
          EXPECT_EQ(Header(article, "Content-Type"),
                    std::string("text/plain; charset=") + (body == served.served ? served.charsetName : "utf-8"));
          const std::string subject = UnfoldedHeader(article, "Subject");
          const std::string from = UnfoldedHeader(article, "From");
          for (const std::string& line : article) {
            if (line.empty()) break;
            EXPECT_TRUE(IsAscii(line)) << line;
            if (line.find("=?") != std::string::npos && !line.starts_with("Subject: ") && !line.starts_with("From: ")) {
              EXPECT_LE(line.size(), 76u) << line;
            }
          }
          const Charset subjectCharset = charsetFor({stored(kind.subject)});
          EXPECT_EQ(DecodeHeaderValue(subject, served.served).text, asServed(stored(kind.subject), subjectCharset));
          if (subjectCharset == Charset::Utf8 && served.served != Charset::Utf8) {
            EXPECT_NE(subject.find("=?utf-8?B?"), std::string::npos) << subject;
          }
          const Charset senderCharset = charsetFor({sender});
          EXPECT_EQ(from, FromValue(EncodeHeaderValue(sender, senderCharset, WordEncoding::B, HeaderPart::Phrase), sender,
                                    "", "", "2:5020/1"));
          // A name the served charset writes in ASCII is quoted, and so is an ASCII one.
          const std::string name = asServed(stored(kind.from), senderCharset);
          EXPECT_EQ(DecodeHeaderValue(from.substr(0, from.find(" <")), served.served).text,
                    IsAscii(name) ? "\"" + name + "\"" : name);
          const auto bodyStart = std::find(article.begin(), article.end(), std::string());
          ASSERT_NE(bodyStart, article.end());
          EXPECT_EQ(bodyStart[1], FromUtf8(sender, body) + " wrote to " + FromUtf8(addressee, body) + ":");
          EXPECT_NE(std::find(bodyStart, article.end(), FromUtf8(line, body)), article.end());
          const std::string messageId = Header(article, "Message-ID");
          const Strings overview = Ask("XOVER " + n);
          ASSERT_EQ(overview.size(), 3u);
          EXPECT_EQ(overview[1], n + "\t" + subject + "\t" + from + "\t" + Date + "\t" + messageId + "\t\t" +
                                     ArticleBytes(article) + "\t" + Header(article, "Lines"));
          EXPECT_EQ(Ask("XHDR SUBJECT " + n), (Strings{"221 header follows", n + " " + subject, "."}));
          EXPECT_EQ(Ask("XHDR FROM " + n), (Strings{"221 header follows", n + " " + from, "."}));
          EXPECT_EQ(Ask("XHDR MESSAGE-ID " + n), (Strings{"221 header follows", n + " " + messageId, "."}));
          EXPECT_EQ(First("STAT " + messageId), "223 " + n + " " + messageId + " article retrieved - request text separately");
          EXPECT_EQ(Ask("HDR Content-Type " + n),
                    (Strings{"225 headers follow", n + " " + Header(article, "Content-Type"), "."}));
        }
      }
    }
  }
}

// A Latin-1 message served by a KOI8-R server: losslessly, its subject and sender name go
// as UTF-8 encoded words and its body in UTF-8, in ARTICLE, overview and HDR alike (the
// kept overview lines too); without, as KOI8-R look-alikes. A Cyrillic message, which
// KOI8-R holds whole, stays KOI8-R either way.
TEST_F(ReadingTest, LatinMessageServedLosslesslyByAKoi8rServer) {
  FixtureMessage latin = Message(FromUtf8("Jürgen Müller", Charset::Latin1), "2:5020/1", "2:5020/1 00000001",
                                 FromUtf8("Grüße aus Köln, ça va?", Charset::Latin1),
                                 {FromUtf8("Schöne Grüße aus Köln!", Charset::Latin1)});
  latin.Kludges.push_back("CHRS: LATIN-1 2");
  FixtureMessage cyrillic = Message(FromUtf8("Иван", Charset::Cp866), "2:5020/2", "2:5020/2 00000002",
                                    FromUtf8("Привет", Charset::Cp866), {FromUtf8("Ёлка", Charset::Cp866)});
  const std::string jam = dir.File("latin");
  ASSERT_TRUE(fixtures::WriteJamBase(jam, {latin, cyrillic}));
  slots.shared.areas = std::make_shared<const AreaList>(std::vector<Area>{{"LATIN.JAM", jam, 'J'}});
  slots.shared.settings.Encoding = ArticleEncoding::Koi8R;
  const struct {
    bool lossless;
    const char* subject;
    const char* from;
    const char* contentType;
    std::string intro, line;
  } cases[] = {
      {true, "=?utf-8?B?R3LDvMOfZQ==?= aus =?utf-8?B?S8O2bG4sIMOnYQ==?= va?",
       "=?utf-8?B?SsO8cmdlbiBNw7xsbGVy?= <Jurgen.Muller@p0.f1.n5020.z2.fidonet.org>", "text/plain; charset=utf-8",
       "Jürgen Müller wrote to All:", "Schöne Grüße aus Köln!"},
      {false, "Grusse aus Koln, ca va?", "\"Jurgen Muller\" <Jurgen.Muller@p0.f1.n5020.z2.fidonet.org>",
       "text/plain; charset=koi8-r", "Jurgen Muller wrote to All:", "Schone Grusse aus Koln!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lossless ? "lossless" : "look-alikes");
    slots.shared.settings.LosslessArticles = c.lossless;
    First("GROUP LATIN.JAM");
    const Strings article = Ask("ARTICLE 1");
    EXPECT_EQ(UnfoldedHeader(article, "Subject"), c.subject);
    EXPECT_EQ(UnfoldedHeader(article, "From"), c.from);
    EXPECT_EQ(Header(article, "Content-Type"), c.contentType);
    const auto body = std::find(article.begin(), article.end(), std::string());
    ASSERT_EQ(article.end() - body, 5);
    EXPECT_EQ(body[1], c.intro);
    EXPECT_EQ(body[3], c.line);
    const std::string overview = "1\t" + std::string(c.subject) + "\t" + c.from + "\t" + Date + "\t" +
                                 Header(article, "Message-ID") + "\t\t" + ArticleBytes(article) + "\t" +
                                 Header(article, "Lines");
    // The first XOVER makes the line from the base, the second serves the one kept.
    for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(Ask("XOVER 1"), (Strings{"224 data follows", overview, "."}));
    EXPECT_EQ(Ask("HDR :bytes 1"), (Strings{"225 headers follow", "1 " + ArticleBytes(article), "."}));
    EXPECT_EQ(Ask("HDR :lines 1"), (Strings{"225 headers follow", "1 " + Header(article, "Lines"), "."}));
    EXPECT_EQ(Ask("HDR Content-Type 1"), (Strings{"225 headers follow", std::string("1 ") + c.contentType, "."}));
    EXPECT_EQ(Ask("XHDR Subject 1"), (Strings{"221 header follows", std::string("1 ") + c.subject, "."}));
    const Strings cyrillicArticle = Ask("ARTICLE 2");
    EXPECT_EQ(Header(cyrillicArticle, "Subject"), EncodeHeaderValue("Привет", Charset::Koi8R, WordEncoding::B));
    EXPECT_EQ(Header(cyrillicArticle, "Content-Type"), "text/plain; charset=koi8-r");
    EXPECT_NE(std::find(cyrillicArticle.begin(), cyrillicArticle.end(), FromUtf8("Ёлка", Charset::Koi8R)),
              cyrillicArticle.end());
  }
}

// Flowed=1: a stored paragraph line is served as format=flowed lines of at most 76
// characters (counted as characters in UTF-8 too), FTN quotes and short lines stay fixed
// (without their trailing blanks, stuffed where they begin with a blank), and ARTICLE,
// overview and HDR agree on Lines, :bytes and Content-Type, from the base and from the kept
// lines, in JAM and Squish. A body without a long line is served as with Flowed=0.
std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST_F(ReadingTest, LongParagraphLinesServedFlowed) {
  const std::string paragraph = Repeat("Привет ", 20) + "мир.";  // 144 characters
  const std::string quote = " ИП> " + Repeat("ответ ", 15);
  FixtureMessage flowing = Message("Ivan Petrov", "2:5020/1", "2:5020/1 00000001", "Flowing",
                                   {FromUtf8(paragraph, Charset::Cp866), FromUtf8(quote, Charset::Cp866),
                                    "Short line.   ", "", "From the start"},
                                   "Home (2:5020/1)");
  FixtureMessage fixed = Message("Ivan Petrov", "2:5020/1", "2:5020/1 00000002", "Fixed",
                                 {"Short line.   ", " indented"}, "Home (2:5020/1)");
  FixtureMessage latin = Message("Hans", "2:5020/1", "2:5020/1 00000003", "Latin",
                                 {FromUtf8(Repeat("Grüße ", 15), Charset::Latin1)}, "Home (2:5020/1)");
  latin.Kludges.push_back("CHRS: LATIN-1 2");
  const std::string jam = dir.File("flowjam"), squish = dir.File("flowsquish");
  ASSERT_TRUE(fixtures::WriteJamBase(jam, {flowing, fixed, latin}));
  ASSERT_TRUE(fixtures::WriteSquishBase(squish, {flowing, fixed, latin}));
  slots.shared.areas = std::make_shared<const AreaList>(
      std::vector<Area>{{"FLOW.JAM", jam, 'J'}, {"FLOW.SQUISH", squish, 'S'}});
  slots.shared.settings.Encoding = ArticleEncoding::Koi8R;
  const auto koi = [](const std::string& utf8) { return FromUtf8(utf8, Charset::Koi8R); };
  const struct {
    bool flowed;
    int article;
    const char* contentType;
    Strings text;  // the body after who wrote to whom and the empty line, up to the origin line
  } cases[] = {
      {true, 1, "text/plain; charset=koi8-r; format=flowed",
       {koi(Repeat("Привет ", 10)), koi(Repeat("Привет ", 10) + "мир."),
        koi("  ИП> " + Repeat("ответ ", 14) + "ответ"), "Short line.", "", " From the start"}},
      {false, 1, "text/plain; charset=koi8-r",
       {koi(paragraph), koi(quote), "Short line.   ", "", "From the start"}},
      {true, 2, "text/plain; charset=koi8-r", {"Short line.   ", " indented"}},
      {true, 3, "text/plain; charset=utf-8; format=flowed", {Repeat("Grüße ", 12), "Grüße Grüße Grüße"}},
  };
  for (const char* group : {"FLOW.JAM", "FLOW.SQUISH"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(group) + " " + std::to_string(c.article) + (c.flowed ? " flowed" : " fixed"));
      slots.shared.settings.Flowed = c.flowed;
      First(std::string("GROUP ") + group);
      const std::string n = std::to_string(c.article);
      const Strings article = Ask("ARTICLE " + n);
      EXPECT_EQ(Header(article, "Content-Type"), c.contentType);
      const auto body = std::find(article.begin(), article.end(), std::string());
      ASSERT_NE(body, article.end());
      ASSERT_GE(article.end() - body, static_cast<std::ptrdiff_t>(c.text.size()) + 4);
      EXPECT_EQ(Strings(body + 3, body + 3 + c.text.size()), c.text);
      // The origin line begins with a blank: a flowed body stuffs it.
      const bool flowedBody = std::string_view(c.contentType).ends_with("format=flowed");
      EXPECT_EQ(body[3 + c.text.size()], std::string(flowedBody ? " " : "") + " * Origin: Home (2:5020/1)");
      // No flowed line (one that ends in a blank) passes the width, counted in characters.
      const bool utf8 = std::string_view(c.contentType).find("utf-8") != std::string_view::npos;
      for (auto line = body + 1; flowedBody && line + 1 != article.end(); ++line) {
        const auto characters =
            std::count_if(line->begin(), line->end(), [utf8](char b) { return !utf8 || (b & 0xC0) != 0x80; });
        if (line->ends_with(" ")) {
          EXPECT_LE(characters, 76) << *line;
        }
      }
      EXPECT_EQ(Header(article, "Lines"), std::to_string(article.end() - body - 2));
      for (int pass = 0; pass < 2; ++pass) {
        const Strings overview = Ask("XOVER " + n);
        ASSERT_EQ(overview.size(), 3u);
        EXPECT_TRUE(overview[1].ends_with("\t" + ArticleBytes(article) + "\t" + Header(article, "Lines")))
            << overview[1];
      }
      EXPECT_EQ(Ask("HDR Content-Type " + n), (Strings{"225 headers follow", n + " " + c.contentType, "."}));
      EXPECT_EQ(Ask("HDR :lines " + n), (Strings{"225 headers follow", n + " " + Header(article, "Lines"), "."}));
    }
  }
}

// Messages at the edges of what a base holds: names with quotes and dots, none at all, empty
// and blank subjects, no MSGID, bad MSGIDs, a TZUTC kludge, an addressee in Cyrillic, a REPLY
// to a message that is not here, and a chain of replies longer than References keeps.
std::vector<FixtureMessage> EdgeArticles() {
  std::vector<FixtureMessage> m;
  m.push_back(Message("Ivan \"The\" Petrov", "2:5020/1", "2:5020/1 00000001", "Quoted name"));
  m.push_back(Message("A. B. Sidorov", "", "", ""));
  m.push_back(Message("", "", "2:5020/1", "   "));
  m.push_back(Message("Eight Bit", "2:5020/4", "2:5020/4 \x8F\xE0\xA8", "8-bit MSGID"));
  m.back().Reply = "2:5020/1 00000001";
  m.push_back(Message("Zoned", "2:5020/5", "2:5020/5 00000005", "West of UTC"));
  m.back().Kludges.push_back("TZUTC: -0500");
  m.push_back(Message("Zoned", "2:5020/5", "2:5020/5 00000006", "East of UTC"));
  m.back().Kludges.push_back("TZUTC: 0330");
  m.push_back(Message("Zoned", "2:5020/5", "2:5020/5 00000007", "No zone of sense"));
  m.back().Kludges.push_back("TZUTC: 9999");
  m.push_back(Message("Cyrillic To", "2:5020/8", "2:5020/8 00000008", "To Nina"));
  m.back().To = "\x8D\xA8\xAD\xA0 \x8F\xA5\xE2\xE0\xAE\xA2\xA0";  // Нина Петрова, CP866
  m.push_back(Message("Orphan", "2:5020/9", "2:5020/9 00000009", "Re: gone"));
  m.back().Reply = "2:9999/1 deadbeef";
  m.push_back(Message("Bad Reply", "2:5020/10", "<x> 0000000a", "Mapped", {"Text."}, "Home (2:5020/10)"));
  m.back().ReplyAddr = "not an address";
  for (int i = 0; i < 12; ++i) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "%08x", 0x100 + i);
    m.push_back(Message("Chain", "2:5020/7", std::string("2:5020/7 ") + serial, "Re: chain"));
    if (i > 0) m.back().Reply = m[m.size() - 2].MsgId;
  }
  return m;
}

// A parsed head: each header's value, continuation lines joined, in order.
std::vector<std::pair<std::string, std::string>> HeadOf(const Strings& reply) {
  std::vector<std::pair<std::string, std::string>> head;
  for (std::size_t i = 1; i < reply.size() && !reply[i].empty(); ++i) {
    if (reply[i].starts_with(" ") && !head.empty()) {
      head.back().second += reply[i];
      continue;
    }
    const std::size_t colon = reply[i].find(": ");
    head.emplace_back(reply[i].substr(0, colon), colon == std::string::npos ? "" : reply[i].substr(colon + 2));
  }
  return head;
}

// Every article of the test's bases carries the headers RFC 5536 requires, once each and
// valid, as every news server checks them; every Message-ID is unique across the areas (the
// same message in two areas included) and leads back to its article; References name the
// chain of ancestors.
TEST_F(ReadingTest, EveryArticleCarriesValidRequiredHeaders) {
  const std::string edge = dir.File("edge"), copy = dir.File("edgecopy"), squish = dir.File("edgesquish");
  ASSERT_TRUE(fixtures::WriteJamBase(edge, EdgeArticles()));
  ASSERT_TRUE(fixtures::WriteJamBase(copy, EdgeArticles()));
  ASSERT_TRUE(fixtures::WriteSquishBase(squish, EdgeArticles()));
  std::vector<Area> areas = slots.shared.areas->Areas();
  for (const Area& area : {Area{"EDGE.JAM", edge, 'J'}, Area{"EDGE.COPY", copy, 'J'}, Area{"EDGE.SQUISH", squish, 'S'}})
    areas.push_back(area);
  slots.shared.areas = std::make_shared<const AreaList>(areas);
  const std::regex atom("[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*");
  const std::string dotAtom = "[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*";
  const std::regex messageId("<" + dotAtom + "@(" + dotAtom + "|\\[[!-Z^-~]*\\])>");
  const std::regex mailbox("(\"([^\"\\\\\\x00-\\x08\\x0A-\\x1F\\x7F]|\\\\[ -~\\t])*\"|=\\?[^? ]+\\?[BQ]\\?[^? ]*\\?=(?: =\\?[^? ]+\\?[BQ]\\?[^? ]*\\?=)*) <" +
                           dotAtom + "@" + dotAtom + ">");
  const std::regex date("[1-9][0-9]? (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) (19|20)[0-9]{2} "
                        "[0-2][0-9]:[0-5][0-9]:[0-5][0-9] [+-][0-9]{4}");
  const std::regex newsgroup("[A-Za-z0-9+_-]+(\\.[A-Za-z0-9+_-]+)*");
  const std::regex path("[A-Za-z0-9._-]+(![A-Za-z0-9._-]+)*");
  std::map<std::string, std::string> owners;  // Message-ID of content: group and number
  for (const ArticleEncoding encoding : {ArticleEncoding::Koi8R, ArticleEncoding::Utf8}) {
    slots.shared.settings.Encoding = encoding;
    for (const char* group : {"RU.TEST", "RU.OLD", "EDGE.JAM", "EDGE.COPY", "EDGE.SQUISH"}) {
      const Strings selected = Ask(std::string("GROUP ") + group);
      const int count = std::stoi(selected.front().substr(4));
      for (int n = 1; n <= count; ++n) {
        SCOPED_TRACE(std::string(group) + " " + std::to_string(n));
        const Strings reply = Ask("ARTICLE " + std::to_string(n));
        if (reply.front().starts_with("423")) continue;
        ASSERT_TRUE(reply.front().starts_with("220 ")) << reply.front();
        std::map<std::string, std::vector<std::string>> values;
        for (const auto& [name, value] : HeadOf(reply)) {
          EXPECT_TRUE(IsAscii(name + value)) << name << ": " << value;
          EXPECT_LE(name.size() + 2 + value.size(), 998u) << name;
          values[name].push_back(value);
        }
        for (const char* required : {"Path", "From", "Newsgroups", "Subject", "Date", "Message-ID"}) {
          ASSERT_EQ(values[required].size(), 1u) << required;
        }
        EXPECT_TRUE(std::regex_match(values["Path"][0], path)) << values["Path"][0];
        EXPECT_TRUE(std::regex_match(values["From"][0], mailbox)) << values["From"][0];
        EXPECT_TRUE(std::regex_match(values["Newsgroups"][0], newsgroup)) << values["Newsgroups"][0];
        EXPECT_NE(values["Subject"][0].find_first_not_of(" \t"), std::string::npos);
        EXPECT_TRUE(std::regex_match(values["Date"][0], date)) << values["Date"][0];
        const std::string id = values["Message-ID"][0];
        EXPECT_TRUE(std::regex_match(id, messageId)) << id;
        EXPECT_LE(id.size(), 250u);
        // A MSGID names the same message in every area it was tossed to; a Message-ID made
        // of content is the area's own.
        const std::string owner = std::string(group) + " " + std::to_string(n);
        if (id.find(".nomsgid.") != std::string::npos) {
          EXPECT_EQ(owners.emplace(id, owner).first->second, owner) << id;
        }
        EXPECT_EQ(First("STAT " + id), "223 " + std::to_string(n) + " " + id +
                                           " article retrieved - request text separately");
        for (const std::string& references : values["References"]) {
          std::istringstream words(references);
          for (std::string word; words >> word;) EXPECT_TRUE(std::regex_match(word, messageId)) << word;
        }
      }
    }
  }
  // What the edge messages are served as, the same in JAM and Squish.
  for (const char* group : {"EDGE.JAM", "EDGE.SQUISH"}) {
    SCOPED_TRACE(group);
    slots.shared.settings.Encoding = ArticleEncoding::Utf8;
    First(std::string("GROUP ") + group);
    const auto header = [&](int n, const std::string& name) {
      for (const auto& [key, value] : HeadOf(Ask("HEAD " + std::to_string(n)))) {
        if (key == name) return value;
      }
      return std::string("(none)");
    };
    EXPECT_EQ(header(1, "From"), "\"Ivan \\\"The\\\" Petrov\" <Ivan.The.Petrov@p0.f1.n5020.z2.fidonet.org>");
    EXPECT_EQ(header(2, "From"), "\"A. B. Sidorov\" <A.B.Sidorov@unknown.invalid>");
    EXPECT_EQ(header(2, "Subject"), "(no subject)");
    EXPECT_TRUE(header(2, "Message-ID").ends_with(".nomsgid.fidonet.org>"));
    EXPECT_EQ(header(3, "Subject"), "(no subject)");
    EXPECT_EQ(header(3, "From"), "\"\" <unknown@p0.f1.n5020.z2.fidonet.org>");
    EXPECT_TRUE(header(3, "Message-ID").ends_with("@badmsgid.fidonet.org>"));
    EXPECT_TRUE(header(4, "Message-ID").ends_with("@badmsgid.fidonet.org>"));
    EXPECT_EQ(header(4, "References"), "<00000001@p0.f1.n5020.z2.fidonet.org>");
    // Dates in the writer's zone, by TZUTC; without a usable one, the server's (UTC here).
    EXPECT_EQ(header(5, "Date"), "14 Nov 2023 22:13:20 -0500");
    EXPECT_EQ(header(6, "Date"), "14 Nov 2023 22:13:20 +0330");
    EXPECT_EQ(header(7, "Date"), Date);
    EXPECT_EQ(Ask("XHDR DATE 5-6"), (Strings{"221 header follows", "5 14 Nov 2023 22:13:20 -0500",
                                             "6 14 Nov 2023 22:13:20 +0330", "."}));
    // The addressee after From, as an encoded word where it needs one.
    const Strings head = Ask("HEAD 8");
    ASSERT_GT(head.size(), 3u);
    EXPECT_TRUE(head[2].starts_with("From: ")) << head[2];
    EXPECT_EQ(head[3], "X-Comment-To: =?utf-8?B?0J3QuNC90LAg0J/QtdGC0YDQvtCy0LA=?=");
    EXPECT_EQ(header(1, "X-Comment-To"), "All");
    EXPECT_EQ(Ask("HDR X-Comment-To 8"), (Strings{"225 headers follow", "8 =?utf-8?B?0J3QuNC90LAg0J/QtdGC0YDQvtCy0LA=?=", "."}));
    // A REPLY to a message that is not here still names it.
    EXPECT_EQ(header(9, "References"), "<deadbeef@p0.f1.n9999.z2.fidonet.org>");
    // The reply address is none; a Squish message takes its sender address from the MSGID,
    // here no address at all.
    EXPECT_EQ(header(10, "From"), std::string("\"Bad Reply\" <Bad.Reply@") +
                                      (group[5] == 'J' ? "p0.f10.n5020.z2.fidonet.org>" : "unknown.invalid>"));
    // The chain: up to ten ancestors, the nearest last, the same in ARTICLE, overview and HDR.
    for (int link = 0; link < 12; ++link) {
      const int n = 11 + link;
      std::string expected;
      for (int ancestor = std::max(0, link - 10); ancestor < link; ++ancestor) {
        char id[64];
        std::snprintf(id, sizeof id, "<%08x@p0.f7.n5020.z2.fidonet.org>", 0x100 + ancestor);
        expected += (expected.empty() ? "" : " ") + std::string(id);
      }
      SCOPED_TRACE(n);
      const Strings article = Ask("ARTICLE " + std::to_string(n));
      EXPECT_EQ(UnfoldedHeader(article, "References"), expected.empty() ? "(none)" : expected);
      for (std::size_t line = 1; line < article.size() && !article[line].empty(); ++line) {
        EXPECT_LE(article[line].size(), 78u) << article[line];
      }
      const Strings overview = Ask("XOVER " + std::to_string(n));
      ASSERT_EQ(overview.size(), 3u);
      EXPECT_NE(overview[1].find("\t" + expected + "\t" + ArticleBytes(article) + "\t"), std::string::npos)
          << overview[1];
      EXPECT_EQ(Ask("HDR References " + std::to_string(n)),
                (Strings{"225 headers follow", std::to_string(n) + " " + expected, "."}));
    }
  }
}

// Overview keeps the areas' overview lines and Message-IDs between commands. After every kind
// of change a tosser makes, the next command serves what a fresh read gives, and so does the
// one after it, which serves the lines checked by the first. The caches' clock runs late, so
// that they trust files at once and only their stamps can show a change.
std::int64_t LateClock() { return FileClockNow() + 3'600'000'000'000; }

TEST_F(ReadingTest, OverviewAfterEveryTosserChangeEqualsAFreshRead) {
  const std::string jam = dir.File("rutest");
  const std::string squish = dir.File("ruold");
  std::vector<FixtureMessage> jamMessages = TestArticles();
  std::vector<FixtureMessage> squishMessages = {
      Message("Old Timer", "2:5020/3", "2:5020/3 0101", "Squish one", {"A", "B"}, "Old (2:5020/3)"),
      Message("Old Timer", "2:5020/3", "2:5020/3 0102", "Squish two")};
  ASSERT_TRUE(fixtures::WriteSquishBase(squish, squishMessages));
  struct Change {
    const char* name;
    std::function<void()> apply;
  } changes[] = {
      {"append", [&] {
         jamMessages.push_back(Message("New One", "2:5020/10", "2:5020/10 0010", "Appended", {"one", "two", "three"}));
         squishMessages.push_back(Message("New One", "2:5020/10", "2:5020/10 0011", "Appended", {"x"}));
       }},
      {"text and header rewritten", [&] {
         jamMessages[0].Body = {"A longer text", "of three", "lines now"};
         jamMessages[1].Subject = "Re: Hello again";
         squishMessages[0].Body = {"Short"};
       }},
      {"reply link and REPLY changed", [&] {
         jamMessages[1].ReplyTo = 3;
         squishMessages[1].Reply = "2:5020/3 0101";
       }},
      {"the MSGID of a message answered changed, the answer not", [&] {
         jamMessages[2].MsgId = "2:5020/10 0bad";
       }},
      {"a reply to a reply", [&] {
         jamMessages[3].ReplyTo = 2;
         squishMessages[2].Reply = "2:5020/3 0102";
       }},
      {"the MSGID of a grandparent changed, parent and answer not", [&] {
         jamMessages[2].MsgId = "2:5020/10 0cab";
         squishMessages[0].MsgId = "2:5020/3 0abc";
       }},
      {"deleted and packed", [&] {
         jamMessages.erase(jamMessages.begin());
         squishMessages.erase(squishMessages.begin());
       }},
  };
  const auto overview = [&](SlotTable& table, MemoryTransport& transport, SocketId socket, const char* group) {
    Strings lines;
    for (const std::string& command : {std::string("GROUP ") + group, std::string("XOVER 1-20"),
                                       std::string("XHDR :lines 1-20"), std::string("HDR references 1-20"),
                                       std::string("HDR subject 1-20")}) {
      transport.Arrive(table, socket, command + "\r\n");
      for (const std::string& line : Lines(transport.TakeOutput(socket))) lines.push_back(line);
    }
    return lines;
  };
  slots.shared.overviews = OverviewStore(LateClock);
  slots.shared.messageIds = MessageIdIndexCache(LateClock);
  for (const char* group : {"RU.TEST", "RU.OLD"}) overview(slots, fake, peer, group);
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    change.apply();
    ASSERT_TRUE(fixtures::WriteJamBase(jam, jamMessages));
    ASSERT_TRUE(fixtures::WriteSquishBase(squish, squishMessages));
    for (const char* group : {"RU.TEST", "RU.OLD"}) {
      SlotTable fresh;
      test::ResetService(fresh);
      fresh.shared.settings = slots.shared.settings;
      fresh.shared.areas = slots.shared.areas;
      MemoryTransport freshTransport;
      const SocketId freshPeer = freshTransport.Accept(fresh);
      freshTransport.TakeOutput(freshPeer);
      const Strings read = overview(fresh, freshTransport, freshPeer, group);
      EXPECT_EQ(overview(slots, fake, peer, group), read) << group;
      EXPECT_EQ(overview(slots, fake, peer, group), read) << group << ", again";
    }
  }
}

// The base files stay open for one command only: a base a tosser replaced between two
// commands is read anew by the next one.
TEST_F(ReadingTest, EachCommandReadsTheBaseAsItIsNow) {
  // Taken before the first command, so that the comparison at the end covers everything the
  // commands opened.
  const std::size_t openFiles = OpenFileCount();
  First("GROUP RU.OLD");
  // The status line, three subjects and the dot. This also makes the connection read the old base
  // before it is replaced.
  ASSERT_EQ(Ask("XHDR SUBJECT 1-9").size(), 5u);
  const std::string old = dir.File("ruold");
  // The files are removed and made again under the same names, so a handle kept open would go on
  // reading the old contents.
  std::filesystem::remove(old + ".sqd");
  std::filesystem::remove(old + ".sqi");
  ASSERT_TRUE(fixtures::WriteSquishBase(old, {Message("New", "2:5020/4", "2:5020/4 0201", "Fresh")}));
  // The group is not selected again: the same session asks the same range and gets the one new
  // article instead of the three old ones.
  EXPECT_EQ(Ask("XHDR SUBJECT 1-9"), (Strings{"221 header follows", "1 Fresh", "."}));
  EXPECT_EQ(OpenFileCount(), openFiles);
}

// A connection that ends at any point where its multi-line reply waits for its output to
// drain gets nothing more, leaves no base open, and the service goes on serving the others.
TEST_F(ReadingTest, PeerClosingAtAnyPointOfAReply) {
  const char* const commands[] = {"LIST", "LIST NEWSGROUPS", "GROUP RU.TEST", "ARTICLE 1",
                                  "XOVER 1-9", "XHDR FROM 1-9"};
  // Every send takes this many bytes at most, so the reply waits after each piece.
  constexpr std::size_t Piece = 16;
  const std::size_t openFiles = OpenFileCount();
  for (const char* command : commands) {
    // The main peer needs the group selected to get the complete reply to commands that work on
    // one.
    First("GROUP RU.TEST");
    // The reply, and the reply to the command after it.
    std::string full;
    // Taken without a send limit, and with the CR LF that Lines removed put back, so the pieces
    // sent to the other connections can be compared byte for byte.
    for (const std::string& line : Ask(command)) full += line + "\r\n";
    full += "501 syntax error\r\n";
    bool whole = false;
    // Each pass lets the reply go one drain further before closing, starting with none. The loop
    // ends when a connection has received everything, so every waiting point has been tried.
    for (std::size_t at = 0; !whole; ++at) {
      SCOPED_TRACE(std::string(command) + " closed after " + std::to_string(at) + " drains");
      // A bound for a reply that stops moving: if each drain sends at least a byte, there are
      // fewer drains than bytes.
      ASSERT_LT(at, full.size());
      const SocketId victim = Connect();
      fake.Arrive(slots, victim, "GROUP RU.TEST\r\n");
      // The answer to GROUP is taken before the limit is set, so that what is collected later
      // begins with the command under test.
      fake.TakeOutput(victim);
      fake.Peer(victim).sendLimit = Piece;
      const SocketId other = Connect();
      // Both lines come in one burst. The second may be run only after the reply to the first is
      // complete, so a connection closed early must never show its 501.
      fake.Arrive(slots, victim, std::string(command) + "\r\nLIST EXTENSIONS\r\n");
      for (std::size_t i = 0; i < at; ++i) fake.Drain(slots, victim);
      PeerClosed(slots, victim);
      // A written event after the close: whatever it sent would be added to the output and could
      // break the comparison with the whole reply.
      fake.Drain(slots, victim);
      fake.Arrive(slots, other, "LIST EXTENSIONS\r\n");
      const std::string sent = fake.TakeOutput(victim);
      whole = sent == full;
      // Whatever the point of closing, the bytes sent must be an unbroken beginning of the full
      // reply, with nothing missing and nothing after the cut.
      EXPECT_TRUE(full.starts_with(sent)) << sent;
      // Connected while the first reply was still to come, this peer gets its own answer and
      // nothing of the other one's.
      EXPECT_EQ(Lines(fake.TakeOutput(other)), Strings{"501 syntax error"});
      // The slot of the closed connection is free again; its socket no longer leads to any
      // session.
      EXPECT_EQ(SlotForSocket(slots, victim), nullptr);
      // Gives the second slot back too. The passes are many, and connections left open would pile
      // up in the table.
      PeerClosed(slots, other);
      for (const Session& slot : slots) EXPECT_FALSE(slot.Busy);
      // Checked in every pass, because a base left open may show only when the reply is cut at one
      // particular point.
      EXPECT_EQ(OpenFileCount(), openFiles);
    }
  }
}

}  // namespace
}  // namespace drav

// The list and information commands over small JAM and Squish bases written for the test:
// CAPABILITIES, DATE, HELP, LIST ACTIVE, LIST NEWSGROUPS, LIST OVERVIEW.FMT, LIST HEADERS,
// LISTGROUP with its ranges and current-article moves, and NEWNEWS with its date forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "core/date_time.h"
#include "core/version.h"
#include "msgbase/area_list.h"
#include "msgbase/message_id_index.h"
#include "nntp/group_base.h"
#include "nntp/session.h"
#include "support/ServiceTestSupport.h"
#include "tools/fixtures/AreasBbsWriter.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/JamWriter.h"
#include "tools/fixtures/MemoryTransport.h"
#include "tools/fixtures/SquishWriter.h"

namespace drav {
namespace {

using fixtures::FixtureMessage;
using fixtures::MemoryTransport;
using test::Lines;
using Strings = std::vector<std::string>;

// 2023-11-14 22:13:20 on the local clock, three hours east of UTC in these tests.
constexpr std::uint32_t FirstDate = 1700000000u;
// In seconds, the unit of the fixture dates. Three of these are also the distance between the
// local clock and UTC.
constexpr std::uint32_t Hour = 3600;

// The service's clock: 2023-11-15 01:13:20 local, 2023-11-14 22:13:20 UTC.
DaysSince1899 FixedClock() { return EncodeDateTime({2023, 11, 15, 1, 13, 20}); }

// Only the MSGID and the date differ between the articles, as these are what NEWNEWS selects and
// prints. An empty msgId makes an article that NEWNEWS cannot name.
FixtureMessage Message(std::string msgId, std::uint32_t date) {
  FixtureMessage m;
  m.MsgId = std::move(msgId);
  m.Date = date;
  m.Subject = "Subject";
  m.Body = {"Text."};
  return m;
}

std::string Id(const char* serial, const char* node) {
  return std::string("<") + serial + "@p0.f" + node + ".n5020.z2.fidonet.org>";
}

// The Message-ID of a message without MSGID: the one every command serves for it.
std::string ContentId(const std::string& path, char kind, std::int32_t article, const char* tag) {
  BaseReader base(path, ReadMode::AsAsked);
  return StoredMessageId(base, kind, ArticleOffset(base, kind, article), tag, "", "");
}

// RU.TEST (JAM): six articles an hour apart, 1 and 3 deleted, 5 without MSGID. RU.OLD
// (Squish): two, two hours apart. FIDO.EMPTY: none.
class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In a POSIX zone string the sign is turned round: "MSK-3" is three hours ahead of UTC. tzset
    // makes the C library take the new value.
    setenv("TZ", "MSK-3", 1);
    tzset();
    test::ResetService(slots);
    slots.shared.clock = FixedClock;
    const std::string test = dir.File("rutest"), old = dir.File("ruold"), empty = dir.File("empty");
    ASSERT_TRUE(fixtures::WriteJamBase(test, {Message("2:5020/1 0001", FirstDate),
                                              Message("2:5020/1 0002", FirstDate + Hour),
                                              Message("2:5020/1 0003", FirstDate + 2 * Hour),
                                              Message("2:5020/1 0004", FirstDate + 3 * Hour),
                                              Message("", FirstDate + 4 * Hour),
                                              Message("2:5020/1 0006", FirstDate + 5 * Hour)}));
    // Each index record is 8 bytes, the header offset in its second half.
    ASSERT_TRUE(fixtures::PatchU32(test + ".jdx", 0 * 8 + 4, 0xFFFFFFFFu));
    // 2 * 8 + 4 = 20 is the offset field of the third record, so article 3 is deleted. The numbers
    // stay as they were: the group is still listed as 6 1, and LISTGROUP leaves out 1 and 3.
    ASSERT_TRUE(fixtures::PatchU32(test + ".jdx", 2 * 8 + 4, 0xFFFFFFFFu));
    ASSERT_TRUE(fixtures::WriteSquishBase(
        old, {Message("2:5020/3 0101", FirstDate), Message("2:5020/3 0102", FirstDate + 2 * Hour)}));
    ASSERT_TRUE(fixtures::WriteJamBase(empty, {}));
    slots.shared.settings.AreasBbsPath = dir.File("areas.bbs");
    // The order here is the order LIST replies in, and "fido.empty" is written in small letters
    // because the commands are expected to show the name in capitals.
    ASSERT_TRUE(fixtures::WriteAreasBbs(slots.shared.settings.AreasBbsPath,
                                        {{'!', test, "RU.TEST", ""}, {'$', old, "RU.OLD", ""}, {'!', empty, "fido.empty", ""}}));
    slots.shared.areas = std::make_shared<const AreaList>(LoadAreaList(slots.shared.settings.AreasBbsPath));
    ASSERT_EQ(slots.shared.areas->size(), 3u);
    peer = fake.Accept(slots);
    fake.TakeOutput(peer);
    // Set on the slot after Accept has filled it. It gives the "y" in LIST ACTIVE and the POST
    // line in CAPABILITIES.
    slots[0].PostAllowed = true;
  }
  // The zone belongs to the whole process, so it is put back for the tests that run after this
  // one.
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }

  // Takes the output straight after the command arrives, which gives the whole reply only because
  // no send limit is set in these tests.
  Strings Ask(const std::string& command) {
    fake.Arrive(slots, peer, command + "\r\n");
    return Lines(fake.TakeOutput(peer));
  }

  // Declared first and so destroyed last: the directory object outlives the slot table that reads
  // the bases in it.
  fixtures::TempDir dir;
  SlotTable slots;
  MemoryTransport fake;
  SocketId peer = 0;
};

// A multi-line reply: its first line, the lines between, and ".".
Strings Reply(const std::string& first, Strings lines) {
  // The vector is taken by value, so it can be extended in place without changing the caller's
  // list.
  lines.insert(lines.begin(), first);
  lines.push_back(".");
  return lines;
}

// An empty reply is not compared at all; the ARTICLE 5 case uses this to check only the group and
// the current article.
struct CommandCase {
  std::string command;
  Strings reply;
  std::string group = "";   // the selected group afterwards; empty: not checked
  int current = -1;         // the current article afterwards; -1: not checked
};

TEST_F(ListsTest, CommandsInTurn) {
  const std::string active = "215 list of newsgroups follows";
  const std::string listgroup = "211 6 1 6 RU.TEST list follows";
  const std::string newnews = "230 list of new articles by message-id follows";
  const Strings syntaxError = {"501 syntax error"};
  const std::string fifth = ContentId(dir.File("rutest"), 'J', 5, "RU.TEST");
  ASSERT_TRUE(fifth.ends_with("@ru.test.nomsgid.fidonet.org>")) << fifth;
  const CommandCase cases[] = {
      {"CAPABILITIES", Reply("101 Capability list:", {"VERSION 2", "READER", "POST", "OVER MSGID", "HDR",
                                                      "LIST ACTIVE NEWSGROUPS OVERVIEW.FMT HEADERS", "NEWNEWS",
                                                      std::string("IMPLEMENTATION DRAV ") + VersionText})},
      {"date", {"111 20231114221320"}},
      {"LIST ACTIVE", Reply(active, {"RU.TEST 6 1 y", "RU.OLD 2 1 y", "FIDO.EMPTY 0 1 y"})},
      {"list active ru.*", Reply(active, {"RU.TEST 6 1 y", "RU.OLD 2 1 y"})},
      {"LIST ACTIVE *,!RU.T*", Reply(active, {"RU.OLD 2 1 y", "FIDO.EMPTY 0 1 y"})},
      {"LIST ACTIVE no.such", Reply(active, {})},
      {"LIST ACTIVE.TIMES", {"500 Command not recognized"}},
      {"LIST NEWSGROUPS fido.*,ru.old", Reply(active, {"RU.OLD\tru.old", "FIDO.EMPTY\tfido.empty"})},
      {"LIST", Reply(active, {"RU.TEST 6 1 y", "RU.OLD 2 1 y", "FIDO.EMPTY 0 1 y"})},
      {"LIST OVERVIEW.FMT", Reply("215 order of fields in overview database",
                                  {"Subject:", "From:", "Date:", "Message-ID:", "References:", "Bytes:", "Lines:"})},
      {"LIST HEADERS", Reply("215 headers and metadata items supported:",
                             {"From", "X-Comment-To", "Subject", "Date", "Message-ID", "References", "Path", "Newsgroups", "Lines",
                              ":bytes", ":lines"})},
      {"LIST HEADERS FROM", syntaxError},
      // LISTGROUP selects as GROUP does; the group's first article becomes current.
      {"LISTGROUP", {"412 no newsgroup selected"}},
      {"LISTGROUP NO.SUCH", {"411 no such newsgroup"}, "", 0},
      {"listgroup ru.test", Reply(listgroup, {"2", "4", "5", "6"}), "RU.TEST", 2},
      {"NEXT", {"223 4 " + Id("0004", "1") + " article retrieved - request text separately"}, "RU.TEST", 4},
      {"LISTGROUP RU.TEST 4-", Reply(listgroup, {"4", "5", "6"}), "RU.TEST", 2},
      {"ARTICLE 5", {}, "RU.TEST", 5},
      {"LISTGROUP", Reply(listgroup, {"2", "4", "5", "6"}), "RU.TEST", 2},
      {"LISTGROUP RU.TEST 3-5", Reply(listgroup, {"4", "5"})},
      {"LISTGROUP RU.TEST 6", Reply(listgroup, {"6"})},
      {"LISTGROUP RU.TEST 3", Reply(listgroup, {})},
      {"LISTGROUP RU.TEST 5-4", Reply(listgroup, {})},
      {"LISTGROUP RU.TEST 0-2147483647", Reply(listgroup, {"2", "4", "5", "6"})},
      {"LISTGROUP RU.TEST 7-", Reply(listgroup, {})},
      {"LISTGROUP RU.TEST 9999999999999999", Reply(listgroup, {})},
      // A range that does not parse changes nothing.
      {"LISTGROUP RU.OLD A-B", syntaxError, "RU.TEST", 2},
      {"LISTGROUP RU.TEST -5", syntaxError},
      {"LISTGROUP RU.TEST 12345678901234567", syntaxError},
      {"LISTGROUP RU.TEST 1-2-3", syntaxError},
      {"LISTGROUP RU.TEST 1 2", syntaxError},
      // GROUP makes the first article the base holds current, past deleted ones.
      {"ARTICLE 6", {}, "RU.TEST", 6},
      {"GROUP RU.TEST", {"211 6 1 6 RU.TEST"}, "RU.TEST", 2},
      {"GROUP FIDO.EMPTY", {"211 0 0 0 FIDO.EMPTY"}, "FIDO.EMPTY", 0},
      {"LISTGROUP RU.OLD 2-", Reply("211 2 1 2 RU.OLD list follows", {"2"}), "RU.OLD", 1},
      {"LISTGROUP FIDO.EMPTY", Reply("211 0 0 0 FIDO.EMPTY list follows", {}), "FIDO.EMPTY", 0},
      {"LISTGROUP NO.SUCH", {"411 no such newsgroup"}, "FIDO.EMPTY", 0},
      // NEWNEWS: what was written at or after the time, local unless GMT follows; a message
      // without MSGID under the Message-ID of its own.
      {"NEWNEWS * 20231114 221320",
       Reply(newnews, {Id("0002", "1"), Id("0004", "1"), fifth, Id("0006", "1"), Id("0101", "3"), Id("0102", "3")})},
      {"NEWNEWS * 20231114 231320",
       Reply(newnews, {Id("0002", "1"), Id("0004", "1"), fifth, Id("0006", "1"), Id("0102", "3")})},
      {"NEWNEWS * 20231114 231321", Reply(newnews, {Id("0004", "1"), fifth, Id("0006", "1"), Id("0102", "3")})},
      {"NEWNEWS * 20231114 201320 GMT",
       Reply(newnews, {Id("0002", "1"), Id("0004", "1"), fifth, Id("0006", "1"), Id("0102", "3")})},
      {"newnews ru.* 231114 231320 gmt", Reply(newnews, {fifth, Id("0006", "1")})},
      {"STAT " + fifth, {"223 0 " + fifth + " article retrieved - request text separately"}},
      {"NEWNEWS RU.OLD,!RU.TEST 991231 235959", Reply(newnews, {Id("0101", "3"), Id("0102", "3")})},
      {"NEWNEWS NO.* 20000101 000000", Reply(newnews, {})},
      {"NEWNEWS * 20231114", syntaxError},
      {"NEWNEWS * 20231114 221320 UTC", syntaxError},
      {"NEWNEWS * 20231114 221320 GMT X", syntaxError},
      {"NEWNEWS * 20230229 000000", syntaxError},
      {"NEWNEWS * 2023111 000000", syntaxError},
      {"NEWNEWS * 20231114 240000", syntaxError},
      {"NEWNEWS * 2023-1-1 000000", syntaxError},
      {"NEWNEWS", syntaxError},
      {"NEWNEWSX * 20231114 221320", {"500 Command not recognized"}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.command);
    const Strings reply = Ask(c.command);
    if (!c.reply.empty()) {
      EXPECT_EQ(reply, c.reply);
    }
    if (!c.group.empty()) {
      EXPECT_EQ(slots[0].Group, c.group);
    }
    if (c.current != -1) {
      EXPECT_EQ(slots[0].ArticleNo, c.current);
    }
  }
}

// Under GroupNames=lower and GroupPrefix=fido. every command names the groups by their served
// names, in either case, and only by them; the slot, the Message-IDs and the index keep the tags.
TEST_F(ListsTest, ServedNamesUnderLowerCaseAndAPrefix) {
  slots.shared.areas = std::make_shared<const AreaList>(
      LoadAreaList(slots.shared.settings.AreasBbsPath, GroupNaming{GroupNameForm::Lower, "fido."}));
  const std::string active = "215 list of newsgroups follows";
  const std::string newnews = "230 list of new articles by message-id follows";
  const std::string fifth = ContentId(dir.File("rutest"), 'J', 5, "RU.TEST");
  ASSERT_TRUE(fifth.ends_with("@ru.test.nomsgid.fidonet.org>")) << fifth;
  const CommandCase cases[] = {
      {"LIST", Reply(active, {"fido.ru.test 6 1 y", "fido.ru.old 2 1 y", "fido.fido.empty 0 1 y"})},
      {"LIST ACTIVE fido.ru.*", Reply(active, {"fido.ru.test 6 1 y", "fido.ru.old 2 1 y"})},
      {"LIST ACTIVE FIDO.FIDO.*", Reply(active, {"fido.fido.empty 0 1 y"})},
      {"LIST ACTIVE ru.*", Reply(active, {})},
      {"LIST NEWSGROUPS *.ru.old", Reply(active, {"fido.ru.old\tru.old"})},
      {"GROUP ru.test", {"411 no such newsgroup"}},
      {"GROUP RU.TEST", {"411 no such newsgroup"}},
      {"GROUP fido.", {"411 no such newsgroup"}},
      {"GROUP fido.ru.test", {"211 6 1 6 fido.ru.test"}, "RU.TEST", 2},
      {"GROUP FIDO.RU.OLD", {"211 2 1 2 fido.ru.old"}, "RU.OLD", 1},
      {"LISTGROUP ru.test", {"411 no such newsgroup"}, "RU.OLD", 1},
      {"LISTGROUP Fido.Ru.Test 5-", Reply("211 6 1 6 fido.ru.test list follows", {"5", "6"}), "RU.TEST", 2},
      {"LISTGROUP", Reply("211 6 1 6 fido.ru.test list follows", {"2", "4", "5", "6"}), "RU.TEST", 2},
      {"STAT " + fifth, {"223 5 " + fifth + " article retrieved - request text separately"}},
      {"XHDR Newsgroups 4-5", Reply("221 header follows", {"4 fido.ru.test", "5 fido.ru.test"})},
      {"HDR Newsgroups " + Id("0101", "3"), Reply("225 headers follow", {"0 fido.ru.old"})},
      {"NEWNEWS fido.ru.* 231114 231320 gmt", Reply(newnews, {fifth, Id("0006", "1")})},
      {"NEWNEWS *,!fido.ru.test 20231114 221320", Reply(newnews, {Id("0101", "3"), Id("0102", "3")})},
      {"NEWNEWS ru.* 20231114 221320", Reply(newnews, {})},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.command);
    const Strings reply = Ask(c.command);
    EXPECT_EQ(reply, c.reply);
    if (!c.group.empty()) {
      EXPECT_EQ(slots[0].Group, c.group);
    }
    if (c.current != -1) {
      EXPECT_EQ(slots[0].ArticleNo, c.current);
    }
  }
  // ARTICLE and HEAD name the served group, by number and by Message-ID from elsewhere.
  for (const std::string& command : {std::string("HEAD 4"), "ARTICLE " + Id("0101", "3")}) {
    SCOPED_TRACE(command);
    const Strings reply = Ask(command);
    EXPECT_EQ(std::count(reply.begin(), reply.end(),
                         command == "HEAD 4" ? "Newsgroups: fido.ru.test" : "Newsgroups: fido.ru.old"),
              1);
  }
}

// The tags as they are behind a prefix; a lower-case tag of areas.bbs is served upper-cased,
// as without one.
TEST_F(ListsTest, ServedNamesOfTagsBehindAPrefix) {
  slots.shared.areas = std::make_shared<const AreaList>(
      LoadAreaList(slots.shared.settings.AreasBbsPath, GroupNaming{GroupNameForm::Tags, "fido."}));
  EXPECT_EQ(Ask("LIST ACTIVE *.EMPTY"), Reply("215 list of newsgroups follows", {"fido.FIDO.EMPTY 0 1 y"}));
  EXPECT_EQ(Ask("GROUP fido.ru.old"), Strings{"211 2 1 2 fido.RU.OLD"});
  EXPECT_EQ(slots[0].Group, "RU.OLD");
}

TEST_F(ListsTest, CapabilitiesOfferPostOnlyWithTheRight) {
  // Takes the right away from the open connection. CAPABILITIES must then drop its POST line and
  // LIST ACTIVE must show "n", with no new login.
  slots[0].PostAllowed = false;
  const Strings reply = Ask("CAPABILITIES");
  ASSERT_GE(reply.size(), 3u);
  EXPECT_EQ(reply[1], "VERSION 2");
  EXPECT_EQ(std::count(reply.begin(), reply.end(), "POST"), 0);
  EXPECT_EQ(std::count(reply.begin(), reply.end(), "READER"), 1);
  EXPECT_EQ(Ask("LIST ACTIVE RU.OLD"), Reply("215 list of newsgroups follows", {"RU.OLD 2 1 n"}));
}

// HELP names every command the table takes, each a line of its own.
TEST_F(ListsTest, HelpNamesTheCommands) {
  const Strings reply = Ask("HELP");
  // Stops the test on a short reply, since front and back below need a vector that is not empty.
  ASSERT_GE(reply.size(), 2u);
  EXPECT_EQ(reply.front(), "100 help text follows");
  EXPECT_EQ(reply.back(), ".");
  // Whole lines are compared, leading blanks included, so "  LIST ACTIVE" is not satisfied by a
  // line that merely contains it. The count of 1 also refuses a command listed twice.
  for (const char* command : {"  LISTGROUP", "  NEWNEWS", "  LIST ACTIVE", "  DATE", "  QUIT", "  POST"}) {
    EXPECT_EQ(std::count(reply.begin(), reply.end(), command), 1) << command;
  }
}

}  // namespace
}  // namespace drav

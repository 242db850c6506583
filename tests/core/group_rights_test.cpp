// Rights per connection and group through the service core: a group outside the read right
// does not exist in any command (LIST, GROUP, a Message-ID in it, a crosspost), and a post
// to a group outside the post right is refused with nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/area_list.h"
#include "nntp/session.h"
#include "support/ServiceTestSupport.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/JamWriter.h"
#include "tools/fixtures/MemoryTransport.h"

namespace drav {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const std::string& Hash = test::SecretWordHash;
// Both ids follow from the MSGIDs that SetUp writes: "2:5020/1 00000001" puts the serial before
// the @ and the address after it as p0.f1.n5020.z2. Change one side and the STAT cases no longer
// find their article.
const std::string LocalId = "<00000001@p0.f1.n5020.z2.fidonet.org>";
const std::string EchoId = "<00000002@p0.f1.n5020.z2.fidonet.org>";

// Each test gets two areas of one message each and one known user. Converse drives the service
// over a connection of its own, and AreasPosted reads from disk what a post left behind.
class GroupRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetService(slots);
    fixtures::FixtureMessage local;
    local.MsgId = "2:5020/1 00000001";
    local.Subject = "points only";
    fixtures::FixtureMessage echo;
    echo.MsgId = "2:5020/1 00000002";
    echo.Subject = "for all";
    ASSERT_TRUE(fixtures::WriteJamBase(dir.File("local"), {local}));
    ASSERT_TRUE(fixtures::WriteJamBase(dir.File("echo"), {echo}));
    slots.shared.areas = std::make_shared<const AreaList>(
        std::vector<Area>{{"LOCAL.POINTS", dir.File("local"), 'J'}, {"RU.ECHO", dir.File("echo"), 'J'}});
    // AreasPosted iterates over this directory even when nothing was posted, so it has to exist
    // beforehand.
    fs::create_directory(dir.File("inbound"));
    SettingsRecord& settings = slots.shared.settings;
    settings.WorkPath = dir.Path() + "/";
    settings.MailerInbound = dir.File("inbound") + "/";
    settings.FidoAddress = "2:5020/77";
    settings.UseFQDN = false;
    settings.PostAddrMask = "127.0.0.1";
    settings.UsersFile = "/etc/drav/users";
    // LOCAL.POINTS matches both patterns and stays hidden, so the exclusion wins over the star;
    // RU.ECHO matches only the star.
    settings.AnonymousRead = "*,!LOCAL.*";
    settings.AnonymousPost = "";
    settings.ConnectionsPerAddress = 0;  // a connection for each case
    // Converse leaves its connections open, so they add up within a test: the read test makes ten,
    // seven cases and three listings.
    settings.Slots = 64;
    // The point reads every group but may post only to LOCAL.*, which makes RU.ECHO a group he
    // sees and cannot write to.
    slots.shared.users = {UserEntry{.name = "point", .hash = Hash, .readRight = "*", .postRight = "LOCAL.*"}};
  }

  // The reply lines a connection, logged in as the point or anonymous, gets to the command.
  Strings Converse(bool logIn, const std::string& command) {
    // A new connection for each call keeps one case's log-in from giving its rights to the next.
    const SocketId peer = fake.Accept(slots);
    fake.TakeOutput(peer);
    if (logIn) {
      fake.Arrive(slots, peer, "AUTHINFO USER point\r\nAUTHINFO PASS secret word\r\n");
      fake.RunTimersFor(0);
      // The log-in replies are dropped unchecked; a log-in that failed would show only in the
      // command's reply, as anonymous rights.
      fake.TakeOutput(peer);
    }
    fake.Arrive(slots, peer, command + "\r\n");
    fake.RunTimersFor(0);
    Strings reply = test::Lines(fake.TakeOutput(peer));
    // Callers take front() of the result, which an empty vector does not have.
    if (reply.empty()) reply.push_back("(no reply)");
    return reply;
  }

  // The AREA lines of the packets written so far.
  Strings AreasPosted() {
    Strings areas;
    for (const auto& entry : fs::directory_iterator(dir.File("inbound"))) {
      const std::string bytes = fixtures::ReadWholeFile(entry.path().string());
      for (std::size_t at = bytes.find("AREA:"); at != std::string::npos; at = bytes.find("AREA:", at + 1)) {
        // In "AREA:RU.ECHO\r" found at 0 the CR is at 12, so 12 - 0 - 5 = 7 characters, "RU.ECHO",
        // are taken.
        areas.push_back(bytes.substr(at + 5, bytes.find('\r', at) - at - 5));
      }
    }
    return areas;
  }

  // Members are destroyed in reverse order, so the directory outlives the slot table whose areas
  // name files in it.
  fixtures::TempDir dir;
  SlotTable slots;
  fixtures::MemoryTransport fake;
};

// The command and the article go out in one piece, without waiting for the 340. The closing dot
// has no line end because Converse adds it.
std::string Article(const std::string& newsgroups) {
  return "POST\r\nFrom: a <a@b>\r\nNewsgroups: " + newsgroups + "\r\nSubject: s\r\n\r\nhi\r\n.";
}

TEST_F(GroupRightsTest, AGroupOutsideTheReadRightDoesNotExist) {
  const struct {
    const char* name;
    bool logIn;
    std::string command;
    std::string reply;
  } cases[] = {
      {"anonymous GROUP", false, "GROUP LOCAL.POINTS", "411 no such newsgroup"},
      {"anonymous LISTGROUP", false, "LISTGROUP LOCAL.POINTS", "411 no such newsgroup"},
      {"anonymous Message-ID", false, "STAT " + LocalId, "430 no such article found"},
      {"anonymous readable group", false, "GROUP RU.ECHO", "211 1 1 1 RU.ECHO"},
      {"anonymous readable Message-ID", false, "STAT " + EchoId,
       "223 0 " + EchoId + " article retrieved - request text separately"},
      {"point GROUP", true, "GROUP LOCAL.POINTS", "211 1 1 1 LOCAL.POINTS"},
      {"point Message-ID", true, "STAT " + LocalId,
       "223 0 " + LocalId + " article retrieved - request text separately"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the status line is compared. In "211 1 1 1" the numbers are the count, the first and
    // the last article of a one-message base.
    EXPECT_EQ(Converse(c.logIn, c.command).front(), c.reply);
  }
  // The LIST family lists only the groups the connection may read.
  const auto listed = [this](bool logIn, const std::string& command) {
    Strings groups;
    for (const std::string& line : Converse(logIn, command)) {
      // The prefixes pass over the status line and the final dot. "RU.ECHO ..." is cut at its
      // first blank, while a LIST NEWSGROUPS line without blanks is kept whole, tab and
      // description included.
      if (line.starts_with("LOCAL.") || line.starts_with("RU.")) groups.push_back(line.substr(0, line.find(' ')));
    }
    return groups;
  };
  EXPECT_EQ(listed(false, "LIST"), Strings{"RU.ECHO"});
  EXPECT_EQ(listed(false, "LIST NEWSGROUPS"), Strings{"RU.ECHO\tru.echo"});
  EXPECT_EQ(listed(true, "LIST ACTIVE"), (Strings{"LOCAL.POINTS", "RU.ECHO"}));
}

// A group the poster cannot read is left out of a crosspost and the rest goes through; a group he
// can read but not post to refuses the whole article, the permitted group included.
TEST_F(GroupRightsTest, PostsGoOnlyWhereTheRightsReach) {
  slots.shared.settings.AnonymousPost = "RU.*";
  const struct {
    const char* name;
    bool logIn;
    std::string newsgroups;
    std::string reply;
    Strings areas;  // of the packet written
  } cases[] = {
      {"anonymous to a hidden group", false, "LOCAL.POINTS", "441 posting failed: no such newsgroup", {}},
      {"anonymous crosspost leaves the hidden group out", false, "LOCAL.POINTS,RU.ECHO",
       "240 article successfully received", {"RU.ECHO"}},
      {"point to his group", true, "LOCAL.POINTS", "240 article successfully received", {"LOCAL.POINTS"}},
      {"point outside his post right", true, "LOCAL.POINTS,RU.ECHO", "441 posting failed: no right to post to RU.ECHO",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Packets of the case before would otherwise be counted among this one's areas.
    for (const auto& entry : fs::directory_iterator(dir.File("inbound"))) fs::remove(entry.path());
    EXPECT_EQ(Converse(c.logIn, Article(c.newsgroups)), (Strings{"340 posting allowed, continue pls", c.reply}));
    EXPECT_EQ(AreasPosted(), c.areas);
  }
}

}  // namespace
}  // namespace drav

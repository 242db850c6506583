// The netmail group through the service core: each user with a real name and an address sees
// only the netmail to or from him, over a JAM and a *.msg netmail base alike, and nobody else
// sees the group in any command; posting there makes private netmail from his own name and
// address, and nothing posted anywhere else makes netmail.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "msgbase/area_list.h"
#include "nntp/session.h"
#include "support/ServiceTestSupport.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/JamWriter.h"
#include "tools/fixtures/MemoryTransport.h"
#include "tools/fixtures/MsgDirWriter.h"

namespace drav {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// openssl passwd -6 -salt Drav4643salt 'secret word'
const std::string Hash =
    "$6$Drav4643salt$zhAmWLjRE.w7vylBfYJKexfUV3tHDbWkudQEFJnVVnJ5bJlZbGhHgehRjBEVdjIOzvwZKNHrZvl7U5tqs2UmG0";

std::string IdOf(int serial) { return "<0000000" + std::to_string(serial) + "@p0.f9.n5020.z2.fidonet.org>"; }

// One netmail message of the base: its names and addresses.
fixtures::FixtureMessage Netmail(int serial, const std::string& from, const std::string& fromAddr,
                                 const std::string& to, const std::string& toAddr) {
  fixtures::FixtureMessage message;
  message.From = from;
  message.FromAddr = fromAddr;
  message.To = to;
  message.ToAddr = toAddr;
  message.MsgId = "2:5020/9 0000000" + std::to_string(serial);
  message.Subject = "netmail " + std::to_string(serial);
  message.Body = {"private text " + std::to_string(serial)};
  return message;
}

// The base, article by article: whose each one is.
const std::vector<fixtures::FixtureMessage> Messages = {
    Netmail(1, "Olga Sidorova", "2:5020/2", "Ivan Petrov", "2:5020/1.7"),     // to ivan
    Netmail(2, "Ivan Petrov", "2:5020/1.7", "Olga Sidorova", "2:5020/2"),     // from ivan, to olga
    Netmail(3, "Petr Sidorov", "2:5030/4", "Ivan Petrov", "2:5030/9"),        // another Ivan Petrov's
    Netmail(4, "Somebody", "2:5020/3", "IVAN PETROV", "2:5020/1.7"),          // to ivan, name in capitals
    Netmail(5, "Olga Sidorova", "2:5020/2", "Sysop", "2:5020/1"),             // from olga
    Netmail(6, "Ivan Petrov", "2:5020/1", "Olga Sidorova", "2:5020/2.7"),     // his name, not his address
};

class NetmailTest : public ::testing::TestWithParam<BaseKind> {
 protected:
  void SetUp() override {
    test::ResetService(slots);
    fixtures::FixtureMessage echo;
    echo.MsgId = "2:5020/1 00000099";
    echo.Subject = "echo";
    ASSERT_TRUE(fixtures::WriteJamBase(dir.File("echo"), {echo}));
    const std::string netmailPath = dir.File("netmail");
    if (GetParam() == 'J') {
      ASSERT_TRUE(fixtures::WriteJamBase(netmailPath, Messages));
    } else {
      std::vector<fixtures::NumberedMessage> files;
      for (std::uint32_t i = 0; i < Messages.size(); ++i) files.push_back({i + 1, Messages[i], true});
      ASSERT_TRUE(fixtures::WriteMsgDir(netmailPath, files));
    }
    // An areas.bbs line naming the netmail base as an echo is never served as one.
    slots.shared.areas = std::make_shared<const AreaList>(
        std::vector<Area>{{"RU.ECHO", dir.File("echo"), 'J'}, {"NETMAIL.ECHO", netmailPath, GetParam()}},
        GroupNaming{}, BaseLookUp::Listed, NetmailBase{Area{NetmailTag, netmailPath, GetParam()}, "NETMAIL"});
    fs::create_directory(dir.File("inbound"));
    SettingsRecord& settings = slots.shared.settings;
    settings.WorkPath = dir.Path() + "/";
    settings.MailerInbound = dir.File("inbound") + "/";
    settings.FidoAddress = "2:5020/9";
    settings.UseFQDN = false;
    settings.PostAddrMask = "127.0.0.1";
    settings.UsersFile = "/etc/drav/users";
    settings.ConnectionsPerAddress = 0;
    settings.Slots = 64;
    slots.shared.users = {
        UserEntry{"ivan", Hash, "*", "*", "Ivan Petrov", "2:5020/1.7"},
        UserEntry{"olga", Hash, "*", "*", "olga sidorova", "2:5020/2"},
        UserEntry{"guest", Hash, "*", "*", "", ""},
    };
  }

  // The reply lines a connection gets to the commands, logged in as the user (none:
  // anonymous), its log-in's replies left out.
  Strings Converse(const std::string& user, const std::string& commands) {
    const SocketId peer = fake.Accept(slots);
    fake.TakeOutput(peer);
    if (!user.empty()) {
      fake.Arrive(slots, peer, "AUTHINFO USER " + user + "\r\nAUTHINFO PASS secret word\r\n");
      fake.RunTimersFor(0);
      fake.TakeOutput(peer);
    }
    fake.Arrive(slots, peer, commands + "\r\n");
    fake.RunTimersFor(0);
    Strings reply = test::Lines(fake.TakeOutput(peer));
    if (reply.empty()) reply.push_back("(no reply)");
    return reply;
  }

  std::vector<std::string> Packets() {
    std::vector<std::string> packets;
    for (const auto& entry : fs::directory_iterator(dir.File("inbound"))) {
      packets.push_back(fixtures::ReadWholeFile(entry.path().string()));
    }
    return packets;
  }

  fixtures::TempDir dir;
  SlotTable slots;
  fixtures::MemoryTransport fake;
};

// The article numbers the listing lines begin with, up to the closing ".".
Strings Numbers(const Strings& reply, std::size_t from) {
  Strings numbers;
  for (std::size_t i = from; i < reply.size() && reply[i] != "."; ++i) {
    numbers.push_back(reply[i].substr(0, reply[i].find_first_of(" \t")));
  }
  return numbers;
}

TEST_P(NetmailTest, EachUserSeesHisOwnNetmailAndNobodyElseSeesTheGroup) {
  const struct {
    const char* name;
    std::string user;
    std::string command;
    std::string reply;
  } cases[] = {
      {"ivan GROUP", "ivan", "GROUP NETMAIL", "211 3 1 4 NETMAIL"},
      {"olga GROUP, any case", "olga", "GROUP netmail", "211 3 1 5 NETMAIL"},
      {"a user without a real name", "guest", "GROUP NETMAIL", "411 no such newsgroup"},
      {"anonymous GROUP", "", "GROUP NETMAIL", "411 no such newsgroup"},
      {"anonymous LISTGROUP", "", "LISTGROUP NETMAIL", "411 no such newsgroup"},
      {"the netmail base as an echo", "", "GROUP NETMAIL.ECHO", "411 no such newsgroup"},
      {"ivan's own by Message-ID", "ivan", "STAT " + IdOf(4),
       "223 0 " + IdOf(4) + " article retrieved - request text separately"},
      {"olga's by ivan's Message-ID", "olga", "STAT " + IdOf(4), "430 no such article found"},
      {"another Ivan's by Message-ID", "ivan", "STAT " + IdOf(3), "430 no such article found"},
      {"his name at another address", "ivan", "STAT " + IdOf(6), "430 no such article found"},
      {"anonymous by Message-ID", "", "HEAD " + IdOf(1), "430 no such article found"},
      {"guest by Message-ID", "guest", "ARTICLE " + IdOf(2), "430 no such article found"},
      {"another's Message-ID in the selected group", "ivan", "GROUP NETMAIL\r\nSTAT " + IdOf(5),
       "430 no such article found"},
      {"another's number in the selected group", "ivan", "GROUP NETMAIL\r\nARTICLE 3",
       "423 no such article number in this group"},
      {"NEXT passes another's", "ivan", "GROUP NETMAIL\r\nSTAT 2\r\nNEXT",
       "223 4 " + IdOf(4) + " article retrieved - request text separately"},
      {"LAST passes another's", "olga", "GROUP NETMAIL\r\nSTAT 5\r\nLAST",
       "223 2 " + IdOf(2) + " article retrieved - request text separately"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Converse(c.user, c.command).back(), c.reply);
  }
  // The listings: the group only for its users, the articles only theirs.
  const auto groups = [this](const std::string& user, const std::string& command) {
    Strings names;
    for (const std::string& line : Converse(user, command)) {
      if (line.starts_with("NETMAIL") || line.starts_with("RU.")) names.push_back(line.substr(0, line.find(' ')));
    }
    return names;
  };
  EXPECT_EQ(groups("ivan", "LIST"), (Strings{"RU.ECHO", "NETMAIL"}));
  EXPECT_EQ(groups("ivan", "LIST ACTIVE NET*"), Strings{"NETMAIL"});
  EXPECT_EQ(groups("olga", "LIST NEWSGROUPS"), (Strings{"RU.ECHO\tru.echo", "NETMAIL\tnetmail"}));
  EXPECT_EQ(groups("", "LIST"), Strings{"RU.ECHO"});
  EXPECT_EQ(groups("guest", "LIST ACTIVE"), Strings{"RU.ECHO"});
  EXPECT_EQ(Numbers(Converse("ivan", "LISTGROUP NETMAIL"), 1), (Strings{"1", "2", "4"}));
  EXPECT_EQ(Numbers(Converse("olga", "GROUP NETMAIL\r\nXOVER 1-6"), 2), (Strings{"1", "2", "5"}));
  EXPECT_EQ(Numbers(Converse("ivan", "GROUP NETMAIL\r\nHDR Subject 1-"), 2), (Strings{"1", "2", "4"}));
  EXPECT_EQ(Converse("ivan", "NEWNEWS * 19700101 000000"), (Strings{"230 list of new articles by message-id follows",
                                                                   "<00000099@p0.f1.n5020.z2.fidonet.org>", IdOf(1),
                                                                   IdOf(2), IdOf(4), "."}));
  EXPECT_EQ(Converse("", "NEWNEWS * 19700101 000000"),
            (Strings{"230 list of new articles by message-id follows", "<00000099@p0.f1.n5020.z2.fidonet.org>", "."}));
}

INSTANTIATE_TEST_SUITE_P(JamAndMsg, NetmailTest, ::testing::Values('J', 'M'),
                         [](const auto& info) { return info.param == 'J' ? "Jam" : "Msg"; });

}  // namespace
}  // namespace drav

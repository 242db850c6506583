// The netmail group through the service core: each user with a real name and an address sees
// only the netmail to or from him, over a JAM, a Squish and a *.msg netmail base alike, and nobody else
// sees the group in any command; posting there makes private netmail from his own name and
// address, and nothing posted anywhere else makes netmail.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ftn/ftn_message.h"
#include "msgbase/area_list.h"
#include "nntp/session.h"
#include "support/ServiceTestSupport.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/JamWriter.h"
#include "tools/fixtures/MemoryTransport.h"
#include "tools/fixtures/MsgDirWriter.h"
#include "tools/fixtures/SquishWriter.h"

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

// "Саша Белый" as a base stores it without a CHRS kludge, in CP866, and in the users file, in
// UTF-8.
const std::string Cp866Sasha = "\x91\xA0\xE8\xA0 \x81\xA5\xAB\xEB\xA9";
const std::string Utf8Sasha = "\u0421\u0430\u0448\u0430 \u0411\u0435\u043B\u044B\u0439";

// The base, article by article: whose each one is.
const std::vector<fixtures::FixtureMessage> Messages = {
    Netmail(1, "Olga Sidorova", "2:5020/2", "Ivan Petrov", "2:5020/1.7"),     // to ivan
    Netmail(2, "Ivan Petrov", "2:5020/1.7", "Olga Sidorova", "2:5020/2"),     // from ivan, to olga
    Netmail(3, "Petr Sidorov", "2:5030/4", "Ivan Petrov", "2:5030/9"),        // another Ivan Petrov's
    Netmail(4, "Somebody", "2:5020/3", "IVAN PETROV", "2:5020/1.7"),          // to ivan, name in capitals
    Netmail(5, "Olga Sidorova", "2:5020/2", "Sysop", "2:5020/1"),             // from olga
    Netmail(6, "Ivan Petrov", "2:5020/1", "Olga Sidorova", "2:5020/2.7"),     // his name, not his address
    Netmail(7, "Somebody", "2:5020/3", "Ivan Petrov", "2:5020/1"),            // to ivan's point by TOPT
    Netmail(8, "Somebody", "2:5020/3", Cp866Sasha, "2:5020/4"),               // to sasha, stored in CP866
};

// The messages as a base of the kind holds them: the seventh one's point in a TOPT kludge alone;
// in Squish, with the INTL kludge its tossers keep in the control information.
std::vector<fixtures::FixtureMessage> StoredMessages(BaseKind kind) {
  std::vector<fixtures::FixtureMessage> stored = Messages;
  for (fixtures::FixtureMessage& message : stored) {
    if (kind != 'S') continue;
    const auto node = [](const std::string& address) { return address.substr(0, address.find('.')); };
    message.Kludges.push_back("INTL " + node(message.ToAddr) + " " + node(message.FromAddr));
  }
  stored[6].Kludges.push_back("TOPT 7");
  return stored;
}

class NetmailTest : public ::testing::TestWithParam<BaseKind> {
 protected:
  void SetUp() override {
    test::ResetService(slots);
    fixtures::FixtureMessage echo;
    echo.MsgId = "2:5020/1 00000099";
    echo.Subject = "echo";
    ASSERT_TRUE(fixtures::WriteJamBase(dir.File("echo"), {echo}));
    const std::string netmailPath = dir.File("netmail");
    const std::vector<fixtures::FixtureMessage> stored = StoredMessages(GetParam());
    if (GetParam() == 'J') {
      ASSERT_TRUE(fixtures::WriteJamBase(netmailPath, stored));
    } else if (GetParam() == 'S') {
      ASSERT_TRUE(fixtures::WriteSquishBase(netmailPath, stored));
    } else {
      std::vector<fixtures::NumberedMessage> files;
      for (std::uint32_t i = 0; i < stored.size(); ++i) files.push_back({i + 1, stored[i], true});
      ASSERT_TRUE(fixtures::WriteMsgDir(netmailPath, files));
    }
    // The base's files settled long ago, as a tosser leaves them: kept overview lines are then
    // trusted without reading the base, which must still give each user only his own.
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) fs::last_write_time(entry.path(), past);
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
        UserEntry{"sasha", Hash, "*", "*", Utf8Sasha, "2:5020/4"},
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
      {"ivan GROUP", "ivan", "GROUP NETMAIL", "211 4 1 7 NETMAIL"},
      {"olga GROUP, any case", "olga", "GROUP netmail", "211 3 1 5 NETMAIL"},
      {"a user without a real name", "guest", "GROUP NETMAIL", "411 no such newsgroup"},
      {"a real name stored in CP866", "sasha", "GROUP NETMAIL", "211 1 8 8 NETMAIL"},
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
  EXPECT_EQ(Numbers(Converse("ivan", "LISTGROUP NETMAIL"), 1), (Strings{"1", "2", "4", "7"}));
  EXPECT_EQ(Numbers(Converse("olga", "GROUP NETMAIL\r\nXOVER 1-6"), 2), (Strings{"1", "2", "5"}));
  EXPECT_EQ(Numbers(Converse("ivan", "GROUP NETMAIL\r\nHDR Subject 1-"), 2), (Strings{"1", "2", "4", "7"}));
  EXPECT_EQ(Converse("ivan", "NEWNEWS * 19700101 000000"), (Strings{"230 list of new articles by message-id follows",
                                                                   "<00000099@p0.f1.n5020.z2.fidonet.org>", IdOf(1),
                                                                   IdOf(2), IdOf(4), IdOf(7), "."}));
  EXPECT_EQ(Converse("", "NEWNEWS * 19700101 000000"),
            (Strings{"230 list of new articles by message-id follows", "<00000099@p0.f1.n5020.z2.fidonet.org>", "."}));
}

// A packed message of a packet, as the tosser reads it.
struct PackedMessage {
  unsigned origNode = 0, destNode = 0, origNet = 0, destNet = 0, attribute = 0;
  std::string to, from, subject;
  Strings text;  // split at CR
};

unsigned Word(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The packed messages of a packet, read field by field after its 58-byte header.
std::vector<PackedMessage> ReadPacket(const std::string& bytes) {
  std::vector<PackedMessage> messages;
  std::size_t at = 58;
  const auto zeroEnded = [&bytes, &at] {
    const std::size_t end = bytes.find('\0', at);
    std::string value = bytes.substr(at, end - at);
    at = end + 1;
    return value;
  };
  while (at + 34 <= bytes.size() && Word(bytes, at) == 2) {
    PackedMessage m;
    m.origNode = Word(bytes, at + 2);
    m.destNode = Word(bytes, at + 4);
    m.origNet = Word(bytes, at + 6);
    m.destNet = Word(bytes, at + 8);
    m.attribute = Word(bytes, at + 10);
    at += 14 + 20;
    m.to = zeroEnded();
    m.from = zeroEnded();
    m.subject = zeroEnded();
    const std::string text = zeroEnded();
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t cr = text.find('\r', start);
      m.text.push_back(text.substr(start, cr - start));
      start = cr == std::string::npos ? text.size() : cr + 1;
    }
    messages.push_back(std::move(m));
  }
  return messages;
}

// The kludge lines of a message that route and identify it, without their 0x01 (MSGID's serial
// left out, the gate's own).
Strings RoutingKludges(const PackedMessage& message) {
  Strings kludges;
  for (const std::string& line : message.text) {
    if (line.starts_with("AREA:")) kludges.push_back(line);
    if (!line.starts_with('\x01')) continue;
    const std::string kludge = line.substr(1);
    if (kludge.starts_with("MSGID: ")) {
      kludges.push_back(kludge.substr(0, kludge.rfind(' ')));
    } else if (kludge.starts_with("INTL ") || kludge.starts_with("FMPT ") || kludge.starts_with("TOPT ") ||
               kludge.starts_with("REPLY: ")) {
      kludges.push_back(kludge);
    }
  }
  return kludges;
}

std::string Post(const std::string& head, const std::string& body = "hello") {
  return "POST\r\nFrom: Someone Else <forged@example.org>\r\nSubject: re\r\n" + head + "\r\n" + body + "\r\n.";
}

TEST_P(NetmailTest, PostingInTheNetmailGroupMakesNetmailAndNothingElseDoes) {
  const std::string refused = "441 posting failed: ";
  // The one message written: its header's addresses (orig net/node, dest net/node), names,
  // private flag and routing kludges.
  struct Written {
    unsigned origNet, origNode, destNet, destNode;
    std::string from, to;
    bool isPrivate;
    Strings kludges;
  };
  const struct {
    const char* name;
    std::string user;
    std::string article;
    std::string reply;
    Written written;  // when the reply is 240; else nothing is written
  } cases[] = {
      {"a follow-up goes to the parent's sender at its origin", "ivan",
       Post("Newsgroups: NETMAIL\r\nReferences: " + IdOf(1) + "\r\nX-Comment-To: Nobody\r\nX-FTN-To: 3:1/1\r\n"),
       "240 article successfully received", {5020, 1, 5020, 2, "Ivan Petrov", "Olga Sidorova", true,
       {"INTL 2:5020/2 2:5020/1", "FMPT 7", "MSGID: 2:5020/1.7", "REPLY: 2:5020/9 00000001"}}},
      {"a follow-up of her own message goes to herself", "olga",
       Post("Newsgroups: netmail\r\nReferences: " + IdOf(5) + "\r\n"), "240 article successfully received", {5020, 2,
       5020, 2, "olga sidorova", "Olga Sidorova", true,
       {"INTL 2:5020/2 2:5020/2", "MSGID: 2:5020/2", "REPLY: 2:5020/9 00000005"}}},
      {"a new article names its addressee; its From is forged", "ivan",
       Post("Newsgroups: NETMAIL\r\nX-Comment-To: Petr Sidorov\r\nX-FTN-To: 2:5030/4.3\r\n",
            "\x01INTL 1:1/1 1:1/2\r\n\x01TOPT 9"),
       "240 article successfully received", {5020, 1, 5030, 4, "Ivan Petrov", "Petr Sidorov", true,
       {"INTL 2:5030/4 2:5020/1", "FMPT 7", "TOPT 3", "MSGID: 2:5020/1.7"}}},
      {"a name the stored charset spells", "sasha",
       Post("Newsgroups: NETMAIL\r\nX-Comment-To: Ivan Petrov\r\nX-FTN-To: 2:5020/1.7\r\n"),
       "240 article successfully received",
       {5020, 4, 5020, 1, Cp866Sasha, "Ivan Petrov", true, {"INTL 2:5020/1 2:5020/4", "TOPT 7", "MSGID: 2:5020/4"}}},
      {"a new article without X-Comment-To", "ivan", Post("Newsgroups: NETMAIL\r\nX-FTN-To: 2:5030/4\r\n"),
       refused + "netmail needs the addressee's name in X-Comment-To", {}},
      {"a new article without X-FTN-To", "ivan", Post("Newsgroups: NETMAIL\r\nX-Comment-To: Petr\r\n"),
       refused + "netmail needs the addressee's address in X-FTN-To, as 2:5020/1.7", {}},
      {"an X-FTN-To with more than an address", "ivan",
       Post("Newsgroups: NETMAIL\r\nX-Comment-To: Petr\r\nX-FTN-To: 2:5030/4 FMPT 9\r\n"),
       refused + "netmail needs the addressee's address in X-FTN-To, as 2:5020/1.7", {}},
      {"a follow-up of another user's netmail is no follow-up", "ivan",
       Post("Newsgroups: NETMAIL\r\nReferences: " + IdOf(3) + "\r\n"),
       refused + "netmail needs the addressee's name in X-Comment-To", {}},
      {"netmail crossposted", "ivan", Post("Newsgroups: NETMAIL,RU.ECHO\r\nX-Comment-To: P\r\nX-FTN-To: 2:5030/4\r\n"),
       refused + "netmail goes to NETMAIL alone, not crossposted", {}},
      {"anonymous to the netmail group", "", Post("Newsgroups: NETMAIL\r\nX-Comment-To: P\r\nX-FTN-To: 2:5030/4\r\n"),
       refused + "no such newsgroup", {}},
      {"a user without a real name", "guest",
       Post("Newsgroups: NETMAIL\r\nX-Comment-To: P\r\nX-FTN-To: 2:5030/4\r\n"), refused + "no such newsgroup", {}},
      {"echomail with X-FTN-To stays echomail", "ivan",
       Post("Newsgroups: RU.ECHO\r\nX-Comment-To: Petr Sidorov\r\nX-FTN-To: 2:5030/4.3\r\n"),
       "240 article successfully received", {5020, 9, 5020, 9, "Someone Else", "Petr Sidorov", false,
       {"AREA:RU.ECHO", "MSGID: 2:5020/9"}}},
      {"anonymous echomail crossposted to the netmail group", "",
       Post("Newsgroups: NETMAIL,RU.ECHO\r\nX-Comment-To: Petr Sidorov\r\nX-FTN-To: 2:5030/4.3\r\n"),
       "240 article successfully received", {5020, 9, 5020, 9, "Someone Else", "Petr Sidorov", false,
       {"AREA:RU.ECHO", "MSGID: 2:5020/9"}}},
      {"the netmail base's name as an echo", "ivan",
       Post("Newsgroups: NETMAIL.ECHO\r\nX-Comment-To: P\r\nX-FTN-To: 2:5030/4\r\n"), refused + "no such newsgroup", {}},
  };
  slots.shared.settings.PktAddress = "2:5020/9";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(dir.File("inbound"))) fs::remove(entry.path());
    EXPECT_EQ(Converse(c.user, c.article), (Strings{"340 posting allowed, continue pls", c.reply}));
    const std::vector<std::string> packets = Packets();
    if (!c.reply.starts_with("240")) {
      EXPECT_TRUE(packets.empty());
      continue;
    }
    ASSERT_EQ(packets.size(), 1u);
    const std::vector<PackedMessage> messages = ReadPacket(packets[0]);
    ASSERT_EQ(messages.size(), 1u);
    const PackedMessage& m = messages[0];
    const Written& w = c.written;
    EXPECT_EQ((std::vector<unsigned>{m.origNet, m.origNode, m.destNet, m.destNode}),
              (std::vector<unsigned>{w.origNet, w.origNode, w.destNet, w.destNode}));
    EXPECT_EQ(m.from, w.from);
    EXPECT_EQ(m.to, w.to);
    EXPECT_EQ(m.attribute & PrivateAttribute, w.isPrivate ? PrivateAttribute : 0);
    EXPECT_EQ(RoutingKludges(m), w.kludges);
    // The text's kludge-like lines stay text, and netmail carries no origin line.
    for (const std::string& line : m.text) {
      if (line.find("1:1/") != std::string::npos || line.find("TOPT 9") != std::string::npos) {
        EXPECT_TRUE(line.starts_with('@')) << line;
      }
      EXPECT_FALSE(w.isPrivate && line.starts_with(" * Origin:")) << line;
    }
  }
}

TEST_P(NetmailTest, ASelectedNetmailGroupNeverShowsOthersMailAfterAReloadTakesTheNetmailBaseAway) {
  const SocketId peer = fake.Accept(slots);
  fake.Arrive(slots, peer, "AUTHINFO USER ivan\r\nAUTHINFO PASS secret word\r\nGROUP NETMAIL\r\n");
  fake.RunTimersFor(0);
  EXPECT_EQ(test::Lines(fake.TakeOutput(peer)).back(), "211 4 1 7 NETMAIL");
  // The reload's area list has no netmail base; the connection still has the group selected.
  slots.shared.areas = std::make_shared<const AreaList>(
      std::vector<Area>{{"RU.ECHO", dir.File("echo"), 'J'}}, GroupNaming{}, BaseLookUp::Listed);
  fake.Arrive(slots, peer, "STAT 3\r\nSTAT 5\r\nSTAT 6\r\nXOVER 1-7\r\n");
  fake.RunTimersFor(0);
  const Strings reply = test::Lines(fake.TakeOutput(peer));
  ASSERT_GE(reply.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reply[i], "423 no such article number in this group") << i;
  for (const std::string& number : Numbers(reply, 4)) {
    EXPECT_TRUE(number == "1" || number == "2" || number == "4" || number == "7") << number;
  }
}

TEST_P(NetmailTest, NetmailPostsCountInTheRateLimit) {
  slots.shared.settings.PktAddress = "2:5020/9";
  slots.shared.settings.PostsPerMinute = 1;
  const std::string article = Post("Newsgroups: NETMAIL\r\nReferences: " + IdOf(1) + "\r\n");
  EXPECT_EQ(Converse("ivan", article).back(), "240 article successfully received");
  EXPECT_TRUE(Converse("ivan", article).back().starts_with("441 posting failed: rate limit, try again in "));
  EXPECT_EQ(Packets().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(EveryBaseKind, NetmailTest, ::testing::Values('J', 'S', 'M'), [](const auto& info) {
  return info.param == 'J' ? "Jam" : info.param == 'S' ? "Squish" : "Msg";
});

}  // namespace
}  // namespace drav

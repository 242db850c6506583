// Articles fed in by news-server peers through the service core on in-memory connections: a
// table of cases by IHAVE and by streaming (taken, loop, held in a base, no carried group, bad
// or differing Message-ID, too long), the same article twice, the feed right and its 502, what
// a taken article becomes in the packet, the log lines, and packets that cannot be written.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/unix_time.h"
#include "ftn/ftn_address.h"
#include "msgbase/area_list.h"
#include "nntp/connection_events.h"
#include "nntp/feed_history.h"
#include "nntp/session.h"
#include "support/ServiceTestSupport.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/FixtureMessage.h"
#include "tools/fixtures/JamWriter.h"
#include "tools/fixtures/MemoryTransport.h"

namespace drav {
namespace {

namespace fs = std::filesystem;
using fixtures::MemoryTransport;
using Strings = std::vector<std::string>;

// 2001-01-22 00:19:25 on the local clock.
DaysSince1899 FixedClock() { return EncodeDateTime({2001, 1, 22, 0, 19, 25}); }

// The gate's own path identity for FidoAddress 2:5020/77.
const std::string OwnIdentity = "p0.f77.n5020.z2.fidonet.org";

// The base's messages: one known by its MSGID, one that keeps the Message-ID of the article
// it came from, and one whose MSGID is what the gate makes of <mapped@news.example>.
const std::string PlainMsgId = "2:5020/1 00000001";
const std::string KeptMsgId = "2:5020/2 00000002";
const std::string KeptMessageId = "<held@news.example>";
const std::string MappedMessageId = "<mapped@news.example>";

std::string FedArticle(const std::string& messageId, const std::string& groups = "FIDO.TEST",
                       const std::string& path = "news.example!not-for-mail", const std::string& body = "hello\r\n") {
  return "Path: " + path + "\r\nFrom: Olga <olga@news.example>\r\nNewsgroups: " + groups +
         "\r\nSubject: fed\r\nMessage-ID: " + messageId + "\r\n\r\n" + body + ".\r\n";
}

class FeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "drav-feed-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir = name;
    fs::create_directory(dir / "inbound");
    fs::create_directory(dir / "bases");
    std::vector<fixtures::FixtureMessage> messages(3);
    messages[0].Subject = "plain";
    messages[0].MsgId = PlainMsgId;
    messages[1].Subject = "kept";
    messages[1].MsgId = KeptMsgId;
    messages[1].From = "Ivan Petrov";
    messages[1].Kludges = {"RFC-Message-ID: " + KeptMessageId};
    messages[2].Subject = "mapped";
    messages[2].MsgId = MsgIdOf(MappedMessageId);
    for (auto& message : messages) message.Body = {"text"};
    ASSERT_TRUE(fixtures::WriteJamBase((dir / "bases" / "fidotest").string(), messages));
    test::ResetService(slots);
    SettingsRecord& settings = slots.shared.settings;
    settings.WorkPath = dir.string() + "/";
    settings.MailerInbound = (dir / "inbound").string() + "/";
    settings.FidoAddress = "2:5020/77";
    settings.PktAddress = "2:5020/77.1";
    settings.UucpGateAddress = "2:5020/77.98";
    settings.FeedPeers = "localhost";
    slots.shared.areas =
        std::make_shared<const AreaList>(std::vector<Area>{{"FIDO.TEST", (dir / "bases" / "fidotest").string(), 'J'},
                                                           {"RU.TEST", (dir / "bases" / "rutest").string(), 'J'}});
    slots.shared.clock = FixedClock;
    slots.shared.log = [this](std::string_view line) { log.emplace_back(line); };
    peer = Connect("127.0.0.1", "localhost");
  }
  void TearDown() override { fs::remove_all(dir); }

  SocketId Connect(const std::string& address, const std::string& host, bool encrypted = false) {
    const SocketId socket = server.Accept(slots, address, host, encrypted);
    server.TakeOutput(socket);
    return socket;
  }
  Strings Send(const std::string& bytes, SocketId socket = 0) {
    if (socket == 0) socket = peer;
    server.Arrive(slots, socket, bytes);
    server.RunTimersFor(0);
    return test::Lines(server.TakeOutput(socket));
  }
  Strings Ihave(const std::string& messageId, const std::string& article) {
    Strings replies = Send("IHAVE " + messageId + "\r\n");
    if (!replies.empty() && replies.front().starts_with("335")) {
      for (const std::string& line : Send(article)) replies.push_back(line);
    }
    return replies;
  }
  std::vector<std::string> Packets() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "inbound")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The history as a restarted service reads it from the file.
  FeedHistory HistoryOnDisk() {
    FeedHistory history;
    std::string problem;
    history.Use(dir.string() + "/" + FeedHistoryFile, 14, DateTimeToUnix(FixedClock()), problem);
    EXPECT_EQ(problem, "");
    return history;
  }

  fs::path dir;
  SlotTable slots;
  MemoryTransport server;
  SocketId peer = 0;
  Strings log;
};

// One article offered, and what the gate answers by IHAVE and by streaming; written says
// whether its packet and history entry are written.
struct FeedCase {
  const char* name;
  std::string messageId;  // as the command names it
  std::string article;
  Strings ihave;         // the replies to IHAVE and to the article it sends
  std::string streamed;  // the reply to TAKETHIS
  bool written;
};

std::string TooLongBody() {
  std::string body;
  const std::string line(998, 'x');
  while (body.size() <= 1024 * 1024) body += line + "\r\n";
  return body;
}

const std::string Fresh = "<fresh@news.example>";

std::vector<FeedCase> FeedCases() {
  return {
      {"Taken", Fresh, FedArticle(Fresh), {"335 send it", "235 article transferred"}, "239 " + Fresh, true},
      {"PathHoldsOwnIdentity",
       Fresh,
       FedArticle(Fresh, "FIDO.TEST", "news.example! " + OwnIdentity + " !not-for-mail"),
       {"335 send it", "437 rejected: loop: Path holds " + OwnIdentity},
       "439 " + Fresh,
       false},
      {"PathHoldsOwnIdentityInCapitals",
       Fresh,
       FedArticle(Fresh, "FIDO.TEST", "P0.F77.N5020.Z2.FIDONET.ORG!x"),
       {"335 send it", "437 rejected: loop: Path holds " + OwnIdentity},
       "439 " + Fresh,
       false},
      {"PathHoldsALongerName",
       Fresh,
       FedArticle(Fresh, "FIDO.TEST", "news." + OwnIdentity + "!x"),
       {"335 send it", "235 article transferred"},
       "239 " + Fresh,
       true},
      {"MsgIdInABase",
       MessageIdOf(PlainMsgId),
       FedArticle(MessageIdOf(PlainMsgId)),
       {"435 not wanted: held in FIDO.TEST"},
       "439 " + MessageIdOf(PlainMsgId),
       false},
      {"KeptMessageIdInABase",
       KeptMessageId,
       FedArticle(KeptMessageId),
       {"435 not wanted: held in FIDO.TEST"},
       "439 " + KeptMessageId,
       false},
      {"MsgIdFormOfAKeptMessage",
       MessageIdOf(KeptMsgId),
       FedArticle(MessageIdOf(KeptMsgId)),
       {"435 not wanted: held in FIDO.TEST"},
       "439 " + MessageIdOf(KeptMsgId),
       false},
      {"MapsBackToAHeldMsgId",
       MappedMessageId,
       FedArticle(MappedMessageId),
       {"435 not wanted: its MSGID held in FIDO.TEST"},
       "439 " + MappedMessageId,
       false},
      {"NoCarriedGroup",
       Fresh,
       FedArticle(Fresh, "alt.elsewhere,comp.other"),
       {"335 send it", "437 rejected: no such newsgroup"},
       "439 " + Fresh,
       false},
      {"NoValidMessageId",
       "<no-at-sign>",
       FedArticle("<no-at-sign>"),
       {"435 not wanted: no valid Message-ID"},
       "439 <no-at-sign>",
       false},
      {"HeadNamesAnotherMessageId",
       Fresh,
       FedArticle("<other@news.example>"),
       {"335 send it", "437 rejected: Message-ID of its head is not the one named"},
       "439 " + Fresh,
       false},
      {"HeadWithoutMessageId",
       Fresh,
       "Path: x\r\nNewsgroups: FIDO.TEST\r\nSubject: s\r\n\r\nb\r\n.\r\n",
       {"335 send it", "437 rejected: Message-ID of its head is not the one named"},
       "439 " + Fresh,
       false},
      {"ControlMessage",
       Fresh,
       "Path: x\r\nNewsgroups: FIDO.TEST\r\nSubject: cmsg cancel <a@b>\r\nControl: cancel <a@b>\r\nMessage-ID: " +
           Fresh + "\r\n\r\ncancel\r\n.\r\n",
       {"335 send it", "437 rejected: control message"},
       "439 " + Fresh,
       false},
      {"OverOneMebibyte",
       Fresh,
       FedArticle(Fresh, "FIDO.TEST", "x", TooLongBody()),
       {"335 send it", "437 rejected: article too long"},
       "439 " + Fresh,
       false},
  };
}

class FeedCaseTest : public FeedTest, public ::testing::WithParamInterface<std::tuple<FeedCase, bool>> {};

TEST_P(FeedCaseTest, AnswersAndWritesOnlyWhatIsTaken) {
  const auto& [c, streaming] = GetParam();
  if (streaming) {
    ASSERT_EQ(Send("MODE STREAM\r\n"), Strings{"203 streaming permitted"});
    // The article is read to its end whatever the answer; the command after it is one.
    EXPECT_EQ(Send("TAKETHIS " + c.messageId + "\r\n" + c.article + "XYZZY\r\n"),
              (Strings{c.streamed, "500 Command not recognized"}));
  } else {
    EXPECT_EQ(Ihave(c.messageId, c.article), c.ihave);
    EXPECT_EQ(Send("XYZZY\r\n"), Strings{"500 Command not recognized"});
  }
  EXPECT_EQ(Packets().size(), c.written ? 1u : 0u);
  EXPECT_EQ(fs::exists(dir / "post.msg"), c.written);
  EXPECT_EQ(HistoryOnDisk().Has(c.messageId), c.written);
  ASSERT_EQ(log.size(), 2u);  // the connection, then the article
  EXPECT_TRUE(log[1].starts_with(std::string(c.written ? "feed taken" : "feed refused") + ": slot 1, peer 127.0.0.1, "))
      << log[1];
}

INSTANTIATE_TEST_SUITE_P(Cases, FeedCaseTest, ::testing::Combine(::testing::ValuesIn(FeedCases()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<FeedCase, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "Streamed" : "ByIhave");
                         });

TEST_F(FeedTest, TheSameArticleTwiceIsTakenOnce) {
  EXPECT_EQ(Ihave(Fresh, FedArticle(Fresh)), (Strings{"335 send it", "235 article transferred"}));
  EXPECT_EQ(Ihave(Fresh, FedArticle(Fresh)), Strings{"435 not wanted: taken before"});
  EXPECT_EQ(Send("CHECK " + Fresh + "\r\n"), Strings{"438 " + Fresh});
  EXPECT_EQ(Send("TAKETHIS " + Fresh + "\r\n" + FedArticle(Fresh)), Strings{"439 " + Fresh});
  // Another peer offers it too, after a restart of the service.
  slots.shared.feedHistory = FeedHistory();
  const SocketId other = Connect("192.0.2.4", "localhost");
  EXPECT_EQ(Send("CHECK " + Fresh + "\r\n", other), Strings{"438 " + Fresh});
  EXPECT_EQ(Packets().size(), 1u);
  EXPECT_TRUE(HistoryOnDisk().CameFrom(Fresh, "127.0.0.1"));
  EXPECT_FALSE(HistoryOnDisk().CameFrom(Fresh, "192.0.2.4"));
}

TEST_F(FeedTest, CheckWantsWhatIsNew) {
  EXPECT_EQ(Send("CHECK " + Fresh + "\r\nCHECK " + KeptMessageId + "\r\nCHECK junk\r\n"),
            (Strings{"238 " + Fresh, "438 " + KeptMessageId, "438 junk"}));
  EXPECT_TRUE(Packets().empty());
}

TEST_F(FeedTest, StreamedArticlesInOneBurstAreEachAnswered) {
  std::string burst;
  Strings expected;
  for (const std::string id : {"<s1@news.example>", "<s2@news.example>", "<s3@news.example>"}) {
    burst += "TAKETHIS " + id + "\r\n" + FedArticle(id);
    expected.push_back("239 " + id);
  }
  burst += "TAKETHIS <s1@news.example>\r\n" + FedArticle("<s1@news.example>");
  expected.push_back("439 <s1@news.example>");
  // Feeds are not rate-limited, whatever bounds posters.
  slots.shared.settings.PostsPerMinute = 1;
  EXPECT_EQ(Send(burst), expected);
  EXPECT_EQ(Packets().size(), 3u);
}

TEST_F(FeedTest, OnlyFeedPeersMayFeedAndSeeTheCapabilities) {
  const auto capabilities = [this](SocketId socket) {
    const Strings lines = Send("CAPABILITIES\r\n", socket);
    return std::count(lines.begin(), lines.end(), "IHAVE") + std::count(lines.begin(), lines.end(), "STREAMING");
  };
  EXPECT_EQ(capabilities(peer), 2);
  const SocketId reader = Connect("192.0.2.9", "reader.example");
  EXPECT_EQ(capabilities(reader), 0);
  EXPECT_EQ(Send("IHAVE " + Fresh + "\r\n", reader), Strings{"502 not a feed peer"});
  EXPECT_EQ(Send("CHECK " + Fresh + "\r\n", reader), Strings{"502 not a feed peer"});
  EXPECT_EQ(Send("MODE STREAM\r\n", reader), Strings{"502 not a feed peer"});
  // TAKETHIS's article is read to its end: none of its lines runs as a command.
  EXPECT_EQ(Send("TAKETHIS " + Fresh + "\r\n" + FedArticle(Fresh, "FIDO.TEST", "x", "QUIT\r\n") + "XYZZY\r\n", reader),
            (Strings{"502 not a feed peer", "500 Command not recognized"}));
  EXPECT_TRUE(Packets().empty());
  EXPECT_FALSE(fs::exists(dir / FeedHistoryFile));
}

TEST_F(FeedTest, AUserWithTheFeedFlagMayFeed) {
  const std::string& hash = test::SecretWordHash;
  slots.shared.settings.UsersFile = "/etc/drav/users";
  slots.shared.users = {UserEntry{"inn", hash, "*", "*", "", "", true}, UserEntry{"olga", hash}};
  for (const auto& [user, reply] :
       {std::pair<std::string, std::string>{"olga", "502 not a feed peer"}, {"inn", "238 " + Fresh}}) {
    const SocketId reader = Connect("192.0.2.9", "reader.example", true);
    Send("AUTHINFO USER " + user + "\r\nAUTHINFO PASS secret word\r\n", reader);
    EXPECT_EQ(Send("CHECK " + Fresh + "\r\n", reader), Strings{reply}) << user;
  }
}

// What a taken article becomes: one message for each carried area it names by served name,
// other groups left out, its Message-ID kept in the RFC-Message-ID kludge, and a follow-up's
// REPLY the MSGID of the parent the base holds under its served Message-ID.
TEST_F(FeedTest, TakenArticleKeepsItsMessageIdAndThreadsOnItsParent) {
  const std::string article =
      "Path: news.example!not-for-mail\r\nFrom: Olga <olga@news.example>\r\n"
      "Newsgroups: alt.elsewhere,FIDO.TEST,ru.test\r\nSubject: Re: kept\r\n"
      "Message-ID: " +
      Fresh + "\r\nReferences: <a@b> " + KeptMessageId + "\r\n\r\nhi\r\n.\r\n";
  EXPECT_EQ(Ihave(Fresh, article), (Strings{"335 send it", "235 article transferred"}));
  ASSERT_EQ(Packets().size(), 1u);
  const std::string packet = fixtures::ReadWholeFile(dir / "inbound" / Packets()[0]);
  for (const std::string& expected :
       {std::string("AREA:FIDO.TEST\r"), std::string("AREA:RU.TEST\r"), "\x01RFC-Message-ID: " + Fresh + "\r",
        "\x01REPLY: " + KeptMsgId + "\r", "\x01MSGID: " + MsgIdOf(Fresh) + "\r"}) {
    EXPECT_NE(packet.find(expected), std::string::npos) << expected;
  }
  EXPECT_EQ(packet.find("AREA:ALT"), std::string::npos);
  // Ivan Petrov wrote the parent: the follow-up goes to him.
  EXPECT_NE(packet.find(std::string("Ivan Petrov\0Olga\0", 17)), std::string::npos);
  EXPECT_EQ(log.back(),
            "feed taken: slot 1, peer 127.0.0.1, " + Fresh + ", areas FIDO.TEST,RU.TEST, packet " + Packets()[0]);
}

// A feed never makes netmail, also from a peer logged in as a user who has a netmail group:
// the netmail group is no carried group to it, and a crosspost to it is echomail alone.
TEST_F(FeedTest, AFeedNeverMakesNetmail) {
  const std::string& hash = test::SecretWordHash;
  slots.shared.settings.UsersFile = "/etc/drav/users";
  slots.shared.users = {UserEntry{"inn", hash, "*", "*", "Ivan Petrov", "2:5020/1.7", true}};
  slots.shared.areas = std::make_shared<const AreaList>(
      slots.shared.areas->Areas(), GroupNaming{}, BaseLookUp::Listed,
      NetmailBase{Area{NetmailTag, (dir / "bases" / "netmail").string(), 'J'}, "NETMAIL"});
  const SocketId feeder = Connect("192.0.2.9", "news.example", true);
  Send("AUTHINFO USER inn\r\nAUTHINFO PASS secret word\r\n", feeder);
  const std::string netmail = "<netmail@news.example>";
  EXPECT_EQ(Send("TAKETHIS " + netmail + "\r\n" + FedArticle(netmail, "NETMAIL"), feeder),
            Strings{"439 " + netmail});
  EXPECT_TRUE(Packets().empty());
  EXPECT_EQ(Send("TAKETHIS " + Fresh + "\r\n" + FedArticle(Fresh, "NETMAIL,FIDO.TEST"), feeder),
            Strings{"239 " + Fresh});
  ASSERT_EQ(Packets().size(), 1u);
  const std::string packet = fixtures::ReadWholeFile(dir / "inbound" / Packets()[0]);
  EXPECT_NE(packet.find("AREA:FIDO.TEST\r"), std::string::npos);
  EXPECT_EQ(packet.find("INTL"), std::string::npos);
}

TEST_F(FeedTest, GroupsCountOnlyUnderTheirServedNames) {
  slots.shared.settings.GroupPrefix = "fido.";
  slots.shared.areas =
      std::make_shared<const AreaList>(slots.shared.areas->Areas(), GroupNaming{GroupNameForm::Tags, "fido."});
  EXPECT_EQ(Ihave(Fresh, FedArticle(Fresh, "FIDO.TEST")), (Strings{"335 send it", "437 rejected: no such newsgroup"}));
  EXPECT_EQ(Ihave(Fresh, FedArticle(Fresh, "fido.FIDO.TEST")), (Strings{"335 send it", "235 article transferred"}));
}

// A packet that cannot be written is refused for now: IHAVE's peer tries again later, a
// streaming peer is told the service cannot take articles and the connection ends, so that it
// offers the article again; nothing goes into the history.
TEST_F(FeedTest, APacketThatCannotBeWrittenIsOfferedAgain) {
  slots.shared.settings.MailerInbound = (dir / "missing").string() + "/";
  const Strings ihave = Ihave(Fresh, FedArticle(Fresh));
  ASSERT_EQ(ihave.size(), 2u);
  EXPECT_TRUE(ihave[1].starts_with("436 try again later: packet not written")) << ihave[1];
  const Strings streamed = Send("TAKETHIS " + Fresh + "\r\n" + FedArticle(Fresh));
  ASSERT_EQ(streamed.size(), 1u);
  EXPECT_TRUE(streamed[0].starts_with("400 cannot take articles now")) << streamed[0];
  EXPECT_TRUE(server.ClosedByServer(peer));
  EXPECT_FALSE(HistoryOnDisk().Has(Fresh));
}

// While another peer's copy of an article goes through the gate (its mark held here), the
// same article is asked for again later by every command; once that copy is done, it is
// taken.
TEST_F(FeedTest, AnArticleBeingTakenFromAnotherPeerIsAskedForLater) {
  slots.shared.feedsInFlight->insert(Fresh);
  EXPECT_EQ(Send("CHECK " + Fresh + "\r\n"), Strings{"431 " + Fresh});
  EXPECT_EQ(Send("IHAVE " + Fresh + "\r\n"), Strings{"436 try again later: being taken from another peer"});
  EXPECT_EQ(Send("TAKETHIS " + Fresh + "\r\n" + FedArticle(Fresh)), Strings{"439 " + Fresh});
  // Its IHAVE came before the other copy began.
  slots.shared.feedsInFlight->clear();
  EXPECT_EQ(Send("IHAVE " + Fresh + "\r\n"), Strings{"335 send it"});
  slots.shared.feedsInFlight->insert(Fresh);
  EXPECT_EQ(Send(FedArticle(Fresh)), Strings{"436 try again later: being taken from another peer"});
  EXPECT_TRUE(Packets().empty());
  EXPECT_FALSE(HistoryOnDisk().Has(Fresh));
  slots.shared.feedsInFlight->clear();
  EXPECT_EQ(Ihave(Fresh, FedArticle(Fresh)), (Strings{"335 send it", "235 article transferred"}));
  EXPECT_TRUE(slots.shared.feedsInFlight->empty());
}

// An article cut off by the idle time-out is refused with the rest of its connection, and the
// log says so as of a fed article.
TEST_F(FeedTest, AnArticleCutOffByTheIdleTimeoutIsRefused) {
  slots.shared.settings.IdleTimeout = 1;
  const SocketId slow = Connect("192.0.2.4", "localhost");
  EXPECT_EQ(Send("IHAVE " + Fresh + "\r\nPath: x\r\n", slow), Strings{"335 send it"});
  server.RunTimersFor(2000);
  EXPECT_TRUE(server.ClosedByServer(slow));
  EXPECT_TRUE(std::find(log.begin(), log.end(), "feed refused: slot 2, peer 192.0.2.4, " + Fresh + ": idle timeout") !=
              log.end())
      << ::testing::PrintToString(log);
  EXPECT_TRUE(Packets().empty());
  // The mark of an article being taken goes with its reply.
  EXPECT_TRUE(slots.shared.feedsInFlight->empty());
}

}  // namespace
}  // namespace drav

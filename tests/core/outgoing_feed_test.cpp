// Tests of the outgoing feed below the sockets: the FeedTo value, the peer's journal on real
// files (restart, torn lines, compaction), the scan of the areas, and the offer conversation
// over an in-memory connection: each answer of streaming and IHAVE, retries, back-off, and no
// offer twice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "nntp/feed_journal.h"
#include "nntp/feed_peers.h"
#include "nntp/feed_scan.h"
#include "nntp/peer_feed.h"
#include "tools/fixtures/JamWriter.h"

namespace drav {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    dir_ = fs::temp_directory_path() / ("drav_feed_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~TempDir() { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  const fs::path& Dir() const { return dir_; }

 private:
  fs::path dir_;
};

std::string Contents(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

TEST(FeedPeers, ReadsEntriesAndTellsWhatIsWrong) {
  const FeedPeerList list = ReadFeedPeers(
      " news.example.org:1119 user=gate password=/etc/drav/feed.pass, [::1]:1120 ,10.0.0.1,,"
      "[::1], bad host:1, h:0, h:99999, ::1:119, [::1:119, h:1 pass=x, h:2 password=/x, news.example.org:1119");
  ASSERT_EQ(list.peers.size(), 4u);
  EXPECT_EQ(list.peers[0], (FeedPeer{"news.example.org", 1119, "gate", "/etc/drav/feed.pass"}));
  EXPECT_EQ(list.peers[0].Name(), "news.example.org:1119");
  EXPECT_EQ(list.peers[1], (FeedPeer{"::1", 1120, "", ""}));
  EXPECT_EQ(list.peers[1].Name(), "[::1]:1120");
  EXPECT_EQ(list.peers[2], (FeedPeer{"10.0.0.1", DefaultFeedPort, "", ""}));
  EXPECT_EQ(list.peers[3].Name(), "[::1]:119");
  const std::vector<std::string> expected = {
      "FeedTo entry \"bad\" has \"host:1\", which is neither user=NAME nor password=FILE: not fed",
      "FeedTo entry \"h:0\" has no port number from 1 to 65535: not fed",
      "FeedTo entry \"h:99999\" has no port number from 1 to 65535: not fed",
      "FeedTo entry \"::1:119\" writes an IPv6 address without brackets: \"[address]:port\": not fed",
      "FeedTo entry \"[::1:119\" has no \"]\" after its IPv6 address: not fed",
      "FeedTo entry \"h:1\" has \"pass=x\", which is neither user=NAME nor password=FILE: not fed",
      "FeedTo entry \"h:2\" has a password file but no user=NAME: not fed",
      "FeedTo entry \"news.example.org:1119\" names a peer named before: fed once",
  };
  EXPECT_EQ(list.problems, expected);
  EXPECT_EQ(FeedJournalName(list.peers[1]), "feed-___1__1120.journal");
}

TEST(FeedJournal, PassesOverATornLastLineAndForeignLinesAndKeepsAnswersAcrossARestart) {
  TempDir dir;
  const std::string path = dir.Path("peer.journal");
  Write(path, "239 <a@x>\n435 <b@x>\nnot a line\n436 <c@x>\n238 <d@x>\n239 <e@x\n239 <torn@x>");
  FeedJournal journal;
  std::string reason;
  ASSERT_TRUE(journal.Open(path, reason)) << reason;
  EXPECT_EQ(journal.AnswerFor("<a@x>"), 239);
  EXPECT_EQ(journal.AnswerFor("<b@x>"), 435);
  // Answers that ask for a later offer or say nothing final are no entries; nor is the torn line.
  for (const char* id : {"<c@x>", "<d@x>", "<e@x>", "<torn@x>"}) EXPECT_EQ(journal.AnswerFor(id), 0) << id;
  EXPECT_EQ(journal.Size(), 2u);
  EXPECT_EQ(journal.AcceptedCount(), 1u);

  // A record after the torn line begins a line of its own, and is read back after a restart.
  ASSERT_TRUE(journal.Record("<f@x>", 438, reason)) << reason;
  FeedJournal again;
  ASSERT_TRUE(again.Open(path, reason));
  EXPECT_EQ(again.AnswerFor("<f@x>"), 0) << "the torn line swallowed the record";
  EXPECT_EQ(again.AnswerFor("<a@x>"), 239);
}

TEST(FeedJournal, RecordsAreReadBackAndCompactionKeepsOnlyWhatIsHeld) {
  TempDir dir;
  const std::string path = dir.Path("peer.journal");
  FeedJournal journal;
  std::string reason;
  ASSERT_TRUE(journal.Open(path, reason));
  EXPECT_EQ(journal.Size(), 0u);
  EXPECT_FALSE(fs::exists(path));
  const std::vector<std::pair<std::string, int>> answers = {
      {"<1@x>", 235}, {"<2@x>", 239}, {"<3@x>", 435}, {"<4@x>", 437}, {"<5@x>", 438}, {"<6@x>", 439}, {"<2@x>", 239}};
  for (const auto& [id, code] : answers) ASSERT_TRUE(journal.Record(id, code, reason)) << reason;
  EXPECT_EQ(journal.Size(), 6u);
  EXPECT_EQ(journal.SurplusLines(), 1u);
  EXPECT_EQ(journal.AcceptedCount(), 2u);
  EXPECT_EQ(journal.RefusedCount(), 4u);

  FeedJournal reread;
  ASSERT_TRUE(reread.Open(path, reason));
  for (const auto& [id, code] : answers) EXPECT_EQ(reread.AnswerFor(id), code) << id;
  EXPECT_EQ(reread.LastCode(), 239);

  const std::set<std::string> held = {"<2@x>", "<5@x>"};
  ASSERT_TRUE(reread.Compact([&](std::string_view id) { return held.contains(std::string(id)); }, reason)) << reason;
  EXPECT_EQ(reread.Size(), 2u);
  EXPECT_EQ(reread.SurplusLines(), 0u);
  EXPECT_EQ(reread.AcceptedCount(), 1u);
  EXPECT_FALSE(fs::exists(path + ".new"));
  FeedJournal compacted;
  ASSERT_TRUE(compacted.Open(path, reason));
  EXPECT_EQ(compacted.Size(), 2u);
  EXPECT_EQ(compacted.AnswerFor("<2@x>"), 239);
  EXPECT_EQ(compacted.AnswerFor("<5@x>"), 438);
  EXPECT_EQ(compacted.AnswerFor("<1@x>"), 0);
  EXPECT_EQ(Contents(path).size(), std::string("239 <2@x>\n438 <5@x>\n").size());
}

TEST(FeedJournal, AFailedCompactionKeepsTheOldFileAndTheEntries) {
  TempDir dir;
  const std::string path = dir.Path("peer.journal");
  FeedJournal journal;
  std::string reason;
  ASSERT_TRUE(journal.Open(path, reason));
  ASSERT_TRUE(journal.Record("<1@x>", 239, reason));
  // The temporary file cannot be made where a directory takes its name.
  fs::create_directories(path + ".new");
  EXPECT_FALSE(journal.Compact([](std::string_view) { return false; }, reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(journal.AnswerFor("<1@x>"), 239);
  EXPECT_EQ(Contents(path), "239 <1@x>\n");
}

// The clock the scan reads, set by the test: nanoseconds since 1970.
std::int64_t scanClockNs = 0;
std::int64_t ScanClock() { return scanClockNs; }

TEST(FeedScan, OffersAChangedBaseOnceItStandsStillAndPassesOverOneUnchanged) {
  TempDir dir;
  const std::string one = dir.Path("one"), two = dir.Path("two");
  fixtures::FixtureMessage first, second;
  first.MsgId = "2:5020/1 00000001";
  second.MsgId = "2:5020/1 00000002";
  ASSERT_TRUE(fixtures::WriteJamBase(one, {first, second}));
  ASSERT_TRUE(fixtures::WriteJamBase(two, {second}));
  const AreaListSnapshot areas = std::make_shared<const AreaList>(
      std::vector<Area>{{"ONE", one, 'J'}, {"TWO", two, 'J'}, {"ONE", two, 'J'}, {"GONE", dir.Path("gone"), 'J'}},
      GroupNaming{}, BaseLookUp::WhenReadable);
  MessageIdIndexCache cache;
  FeedScanStamps stamps;
  std::vector<std::string> found;
  const auto pass = [&](bool all) {
    found.clear();
    return RunToEnd(ScanForFeeds(cache, areas, stamps, [&](const Area& area, std::string_view id) {
      found.push_back(area.tag + " " + std::string(id));
    }, all, ScanClock));
  };
  const std::int64_t written = StampOfBase(one, 'J').header.modifiedNs;

  // Still being written: passed over, and not counted as read.
  scanClockNs = written + MessageIdIndexCache::StampSettleTime / 2;
  EXPECT_FALSE(pass(false).everyAreaRead);
  EXPECT_TRUE(found.empty());

  // Once it stands still, every article in the order of the list; the tag listed again names
  // its first area alone, and the missing base is told.
  scanClockNs = written + 2 * MessageIdIndexCache::StampSettleTime;
  const FeedScanPass settled = pass(false);
  const std::vector<std::string> expected = {"ONE <00000001@p0.f1.n5020.z2.fidonet.org>",
                                             "ONE <00000002@p0.f1.n5020.z2.fidonet.org>",
                                             "TWO <00000002@p0.f1.n5020.z2.fidonet.org>"};
  EXPECT_EQ(found, expected);
  EXPECT_EQ(settled.articles, 3u);
  EXPECT_FALSE(settled.everyAreaRead);
  // Unchanged: nothing; asked for all: everything again.
  pass(false);
  EXPECT_TRUE(found.empty());
  pass(true);
  EXPECT_EQ(found, expected);
}

// The peer's side of the connection, in memory: what the feed sent, whether it is open.
struct MemoryConnection : FeedConnection {
  std::string sent;
  int opens = 0;
  bool open = false;
  std::size_t waiting = 0;
  void Open(const std::string&, int) override {
    ++opens;
    open = true;
  }
  void Send(std::string_view bytes) override { sent.append(bytes); }
  std::size_t BytesToWrite() const override { return waiting; }
  void Close() override { open = false; }
  // The command lines sent since the last call (article lines left out).
  std::vector<std::string> Commands() {
    std::vector<std::string> commands;
    bool inArticle = false;
    std::size_t at = 0;
    while (at < sent.size()) {
      const std::size_t end = sent.find("\r\n", at);
      const std::string line = sent.substr(at, end - at);
      at = end + 2;
      if (inArticle) {
        inArticle = line != ".";
        continue;
      }
      commands.push_back(line);
      inArticle = line.starts_with("TAKETHIS ");
    }
    sent.clear();
    return commands;
  }
};

constexpr FeedTimings TestTimings{1000, 8000, 5000, 60000, 120000, 4, 64 * 1024};

// One peer's feed over an in-memory connection, its journal in a temporary directory.
struct FeedRig {
  explicit FeedRig(const TempDir& dir) : journalPath(dir.Path("peer.journal")) { Restart(); }

  // A new feed from the journal on file, as after a restart of the program.
  void Restart() {
    FeedJournal journal;
    std::string reason;
    EXPECT_TRUE(journal.Open(journalPath, reason)) << reason;
    feed = std::make_unique<PeerFeed>(
        FeedPeer{"peer.example", 119, user, passwordFile}, std::move(journal), connection,
        [this](const FeedOffer& offer) -> std::optional<std::string> {
          if (gone.contains(offer.messageId)) return std::nullopt;
          return "Message-ID: " + offer.messageId + "\r\n\r\n..dotted\r\n.\r\n";
        },
        [this](std::string_view id) { return fromPeer.contains(std::string(id)); },
        [this](std::string_view line) { log.emplace_back(line); }, TestTimings);
  }
  void Offer(const std::string& id) { feed->Offer(FeedOffer{id, "AREA"}); }
  void Answer(const std::string& line) {
    feed->BytesArrived(line + "\r\n", now);
    while (feed->Pump(now)) {
    }
  }
  // Opens the connection and greets; the feed asks for streaming, answered as given.
  std::vector<std::string> Connect(const std::string& modeStreamAnswer) {
    feed->Pump(now);
    EXPECT_TRUE(connection.open);
    feed->Opened(now);
    Answer("200 ready");
    EXPECT_EQ(connection.Commands(), std::vector<std::string>{"MODE STREAM"});
    Answer(modeStreamAnswer);
    return connection.Commands();
  }
  bool LogHas(const std::string& text) const {
    for (const std::string& line : log) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::string journalPath;
  std::string user, passwordFile;
  MemoryConnection connection;
  std::set<std::string> gone, fromPeer;
  std::vector<std::string> log;
  std::unique_ptr<PeerFeed> feed;
  std::int64_t now = 1000;
};

// Every answer to streaming: the commands each brings, and whether the article stays answered
// for good (in the journal, never offered again after a restart) or is offered again later.
TEST(PeerFeed, EachStreamingAnswerIsKeptOrRetriedAsItSays) {
  const struct {
    const char* checkAnswer;
    const char* takeThisAnswer;  // null: no TAKETHIS follows
    int journalled;              // 0: offered again after the deferral
  } cases[] = {
      {"238", "239", 239},
      {"438", nullptr, 438},
      {"238", "439", 439},
      {"431", nullptr, 0},
      {"238", "436", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.checkAnswer) + (c.takeThisAnswer ? std::string("/") + c.takeThisAnswer : ""));
    TempDir dir;
    FeedRig rig(dir);
    rig.Offer("<a@x>");
    EXPECT_EQ(rig.Connect("203 streaming"), std::vector<std::string>{"CHECK <a@x>"});
    rig.Answer(std::string(c.checkAnswer) + " <a@x>");
    if (c.takeThisAnswer != nullptr) {
      EXPECT_NE(rig.connection.sent.find("TAKETHIS <a@x>\r\nMessage-ID: <a@x>\r\n\r\n..dotted\r\n.\r\n"),
                std::string::npos);
      EXPECT_EQ(rig.connection.Commands(), std::vector<std::string>{"TAKETHIS <a@x>"});
      rig.Answer(std::string(c.takeThisAnswer) + " <a@x>");
    }
    EXPECT_EQ(rig.feed->Journal().AnswerFor("<a@x>"), c.journalled);
    const FeedStatus status = rig.feed->Status();
    EXPECT_EQ(status.offered, 1u);
    EXPECT_EQ(status.lastAnswer.substr(0, 3), c.takeThisAnswer ? c.takeThisAnswer : c.checkAnswer);
    if (c.journalled != 0) {
      EXPECT_EQ(status.backlog, 0u);
      EXPECT_EQ(status.accepted + status.refused, 1u);
      rig.Restart();
      rig.Offer("<a@x>");
      EXPECT_EQ(rig.feed->Status().backlog, 0u) << "offered again after a final answer";
    } else {
      EXPECT_EQ(status.deferred, 1u);
      EXPECT_EQ(status.backlog, 1u);
      rig.now += TestTimings.deferMs - 1;
      rig.feed->Pump(rig.now);
      EXPECT_TRUE(rig.connection.Commands().empty()) << "offered again before its time";
      rig.now += 1;
      rig.feed->Pump(rig.now);
      EXPECT_EQ(rig.connection.Commands(), std::vector<std::string>{"CHECK <a@x>"});
      // Not kept in the journal, so a restart offers it again too.
      rig.Restart();
      rig.Offer("<a@x>");
      EXPECT_EQ(rig.feed->Status().backlog, 1u);
    }
  }
}

TEST(PeerFeed, EachIhaveAnswerIsKeptOrRetriedAsItSays) {
  const struct {
    const char* ihaveAnswer;
    const char* articleAnswer;  // null: the article is not sent
    int journalled;
  } cases[] = {
      {"335 send", "235 thanks", 235},
      {"435 have it", nullptr, 435},
      {"436 later", nullptr, 0},
      {"335 send", "436 try later", 0},
      {"335 send", "437 rejected", 437},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ihaveAnswer);
    TempDir dir;
    FeedRig rig(dir);
    rig.Offer("<a@x>");
    rig.Offer("<b@x>");
    // A peer that refuses MODE STREAM is offered by IHAVE, one article at a time.
    EXPECT_EQ(rig.Connect("500 unknown command"), std::vector<std::string>{"IHAVE <a@x>"});
    rig.Answer(c.ihaveAnswer);
    if (c.articleAnswer != nullptr) {
      EXPECT_EQ(rig.connection.sent, "Message-ID: <a@x>\r\n\r\n..dotted\r\n.\r\n");
      rig.connection.sent.clear();
      rig.Answer(c.articleAnswer);
    }
    EXPECT_EQ(rig.connection.Commands(), std::vector<std::string>{"IHAVE <b@x>"});
    EXPECT_EQ(rig.feed->Journal().AnswerFor("<a@x>"), c.journalled);
    EXPECT_EQ(rig.feed->Status().backlog, c.journalled != 0 ? 1u : 2u);
  }
}

TEST(PeerFeed, ALostConnectionBacksOffAndOffersWhatWasInFlightFirstAndOnce) {
  TempDir dir;
  FeedRig rig(dir);
  for (const char* id : {"<a@x>", "<b@x>", "<c@x>"}) rig.Offer(id);
  EXPECT_EQ(rig.Connect("203 ok"), (std::vector<std::string>{"CHECK <a@x>", "CHECK <b@x>", "CHECK <c@x>"}));
  rig.Answer("238 <a@x>");
  rig.Answer("438 <b@x>");
  EXPECT_EQ(rig.connection.Commands(), std::vector<std::string>{"TAKETHIS <a@x>"});
  rig.feed->Lost("reset by peer", rig.now);
  EXPECT_FALSE(rig.connection.open);
  EXPECT_TRUE(rig.LogHas("feed peer.example:119: lost: reset by peer; next try in 1 s, backlog 2"));

  // Nothing before the back-off's time; then a failed connection doubles it.
  rig.now += TestTimings.firstRetryMs - 1;
  rig.feed->Pump(rig.now);
  EXPECT_EQ(rig.connection.opens, 1);
  EXPECT_EQ(rig.feed->NextDueMs(), rig.now + 1);
  rig.now += 1;
  rig.feed->Pump(rig.now);
  EXPECT_EQ(rig.connection.opens, 2);
  rig.feed->Lost("Connection refused", rig.now);
  EXPECT_TRUE(rig.LogHas("cannot connect: Connection refused; next try in 2 s"));
  for (int doubling = 0; doubling < 4; ++doubling) {
    rig.now = rig.feed->NextDueMs();
    rig.feed->Pump(rig.now);
    rig.feed->Lost("Connection refused", rig.now);
  }
  EXPECT_TRUE(rig.LogHas("next try in 8 s")) << "the longest back-off";
  EXPECT_FALSE(rig.LogHas("next try in 16 s"));

  // Up again: what was in flight goes first, in the order it was sent (CHECK <c@x> went before
  // TAKETHIS <a@x>); what was answered does not come again.
  rig.now = rig.feed->NextDueMs();
  EXPECT_EQ(rig.Connect("203 ok"), (std::vector<std::string>{"CHECK <c@x>", "CHECK <a@x>"}));
  rig.Answer("238 <c@x>");
  rig.Answer("238 <a@x>");
  rig.Answer("239 <c@x>");
  rig.Answer("239 <a@x>");
  EXPECT_EQ(rig.connection.Commands(), (std::vector<std::string>{"TAKETHIS <c@x>", "TAKETHIS <a@x>"}));
  EXPECT_EQ(rig.feed->Status().backlog, 0u);
  EXPECT_EQ(rig.feed->Journal().Size(), 3u);
  EXPECT_TRUE(rig.LogHas("offered 5, accepted 2, refused 1, deferred 0; backlog 0"));
  // Idle long enough, the feed quits; new articles open a new connection at once.
  rig.now += TestTimings.idleQuitMs;
  rig.feed->Pump(rig.now);
  EXPECT_EQ(rig.connection.Commands(), std::vector<std::string>{"QUIT"});
  EXPECT_FALSE(rig.connection.open);
  rig.Offer("<d@x>");
  rig.feed->Pump(rig.now);
  EXPECT_TRUE(rig.connection.open);
}

TEST(PeerFeed, TheStreamingWindowBoundsTheChecksAndTheArticlesWaitForTheOutput) {
  TempDir dir;
  FeedRig rig(dir);
  for (int i = 0; i < 6; ++i) rig.Offer("<" + std::to_string(i) + "@x>");
  EXPECT_EQ(rig.Connect("203 ok").size(), TestTimings.streamWindow);
  rig.connection.waiting = TestTimings.lowWater;  // the output is full: no article is composed
  rig.Answer("238 <0@x>");
  EXPECT_EQ(rig.connection.Commands(), std::vector<std::string>{"CHECK <4@x>"});
  rig.connection.waiting = 0;
  rig.feed->BytesArrived("238 <1@x>\r\n", rig.now);
  // One article composed per call: the caller gives the loop on before the next.
  EXPECT_TRUE(rig.feed->Pump(rig.now)) << "another wanted article is ready";
  EXPECT_EQ(rig.connection.Commands(), (std::vector<std::string>{"TAKETHIS <0@x>", "CHECK <5@x>"}));
  EXPECT_FALSE(rig.feed->Pump(rig.now));
  EXPECT_EQ(rig.connection.Commands(), std::vector<std::string>{"TAKETHIS <1@x>"});
}

TEST(PeerFeed, AnArticleFromThePeerGoneOrAnsweredAmissIsHandledSafely) {
  TempDir dir;
  FeedRig rig(dir);
  rig.fromPeer = {"<in@x>"};
  rig.gone = {"<gone@x>"};
  for (const char* id : {"<in@x>", "<gone@x>", "<a@x>", "<a@x>"}) rig.Offer(id);
  // Not offered back to the peer it came from; offered once however often it is found.
  EXPECT_EQ(rig.Connect("203 ok"), (std::vector<std::string>{"CHECK <gone@x>", "CHECK <a@x>"}));
  // Gone from its base since: nothing is sent for it, nothing recorded.
  rig.Answer("238 <gone@x>");
  EXPECT_TRUE(rig.connection.Commands().empty());
  EXPECT_EQ(rig.feed->Journal().AnswerFor("<gone@x>"), 0);
  // An answer naming another article than the one owed ends the conversation; it is offered again.
  rig.Answer("238 <other@x>");
  EXPECT_FALSE(rig.connection.open);
  EXPECT_TRUE(rig.LogHas("answered for another article than <a@x>: 238 <other@x>"));
  EXPECT_EQ(rig.feed->Status().backlog, 1u);
}

TEST(PeerFeed, LogsInWithThePasswordFileAndStopsWhenItCannot) {
  TempDir dir;
  const struct {
    const char* passwordFile;  // in the temporary directory; null for a file that is not there
    const char* passAnswer;
    bool streams;
    const char* logged;
  } cases[] = {
      {"pass", "281 ok", true, ""},
      {"pass", "481 no", false, "refused the log-in: 481 no"},
      {nullptr, "", false, "cannot read the password file"},
  };
  Write(dir.Path("pass"), "s3cret\r\nsecond line\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.passAnswer);
    FeedRig rig(dir);
    rig.user = "gate";
    rig.passwordFile = dir.Path(c.passwordFile ? c.passwordFile : "missing");
    rig.Restart();
    rig.Offer("<a@x>");
    rig.feed->Pump(rig.now);
    rig.feed->Opened(rig.now);
    rig.Answer("200 hello");
    EXPECT_EQ(rig.connection.Commands(), std::vector<std::string>{"AUTHINFO USER gate"});
    rig.Answer("381 more");
    if (c.passwordFile == nullptr) {
      EXPECT_FALSE(rig.connection.open);
      EXPECT_TRUE(rig.LogHas(c.logged));
      continue;
    }
    EXPECT_EQ(rig.connection.Commands(), std::vector<std::string>{"AUTHINFO PASS s3cret"});
    rig.Answer(c.passAnswer);
    if (c.streams) {
      EXPECT_EQ(rig.connection.Commands(), std::vector<std::string>{"MODE STREAM"});
    } else {
      EXPECT_FALSE(rig.connection.open);
      EXPECT_TRUE(rig.LogHas(c.logged));
    }
  }
}

}  // namespace
}  // namespace drav

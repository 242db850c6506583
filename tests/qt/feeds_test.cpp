// Tests of the outgoing feeds as the service runs them, over real sockets on 127.0.0.1 with
// a streaming peer in the test: two peers each get every article of the areas once, but an
// article that came in from one of them is not offered back to it; their status; and a
// journal grown past the bases is compacted to the articles they hold.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/fixtures/AreasBbsWriter.h"
#include "tools/fixtures/JamWriter.h"
#include "service/outgoing_feeds.h"

namespace drav {
namespace {

constexpr int DeadlineMs = 10000;

// A news server that streams: 238 to every CHECK, 239 to every TAKETHIS once its article ends.
class StreamingPeer : public QObject {
 public:
  StreamingPeer() {
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        socket->write("200 test peer\r\n");
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(*socket); });
      }
    });
  }
  int Port() const { return server.serverPort(); }

  std::vector<std::string> commands;
  std::map<std::string, int> taken;  // Message-ID: how often its article came

 private:
  void Serve(QTcpSocket& socket) {
    while (socket.canReadLine()) {
      std::string line = socket.readLine().toStdString();
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      if (!article.empty()) {
        if (line == ".") {
          ++taken[article];
          socket.write(("239 " + article + "\r\n").c_str());
          article.clear();
        }
        continue;
      }
      commands.push_back(line);
      if (line == "MODE STREAM") socket.write("203 stream\r\n");
      if (line.starts_with("CHECK ")) socket.write(("238 " + line.substr(6) + "\r\n").c_str());
      if (line.starts_with("TAKETHIS ")) article = line.substr(9);
    }
  }
  QTcpServer server;
  std::string article;  // the Message-ID of the TAKETHIS whose article is being read
};

fixtures::FixtureMessage Message(int number) {
  fixtures::FixtureMessage message;
  message.Subject = "feed " + std::to_string(number);
  message.MsgId = "2:5020/1 0000000" + std::to_string(number);
  message.Body = {"Body of " + std::to_string(number)};
  message.Origin = "Test (2:5020/1)";
  return message;
}

TEST(OutgoingFeeds, EveryPeerGetsEachArticleOnceButNotWhatCameFromIt) {
  QTemporaryDir dir;
  const std::string base = dir.filePath("one").toStdString();
  ASSERT_TRUE(fixtures::WriteJamBase(base, {Message(1), Message(2), Message(3)}));
  const std::string areasBbs = dir.filePath("areas.bbs").toStdString();
  ASSERT_TRUE(fixtures::WriteAreasBbs(areasBbs, {{'!', base, "FEED.AREA", "2:5020/1"}}));

  StreamingPeer source, other;
  ServiceState state;
  state.settings.AreasBbsPath = areasBbs;
  state.settings.WorkPath = dir.path().toStdString();
  state.settings.FidoAddress = "2:5020/9999";
  state.settings.FeedScanSeconds = 1;  // the base, just written, is fed once it stands still
  state.settings.FeedTo = "127.0.0.1:" + std::to_string(source.Port()) + ", localhost:" + std::to_string(other.Port());
  state.areas = std::make_shared<const AreaList>(LoadAreaList(areasBbs));
  std::vector<std::string> log;
  state.log = [&log](std::string_view line) { log.emplace_back(line); };

  const std::string cameIn = "<00000002@p0.f1.n5020.z2.fidonet.org>";
  OutgoingFeeds feeds(state);
  feeds.SetCameFromPeer([&](const FeedPeer& peer, std::string_view messageId) {
    return peer.port == source.Port() && messageId == cameIn;
  });
  feeds.Configure();
  ASSERT_TRUE(QTest::qWaitFor([&] { return source.taken.size() == 2 && other.taken.size() == 3; }, DeadlineMs));
  EXPECT_FALSE(source.taken.contains(cameIn));
  EXPECT_TRUE(other.taken.contains(cameIn));
  for (const std::string& command : source.commands) EXPECT_EQ(command.find(cameIn), std::string::npos) << command;
  for (const StreamingPeer* peer : {&source, &other}) {
    for (const auto& [id, count] : peer->taken) EXPECT_EQ(count, 1) << id;
  }

  ASSERT_TRUE(QTest::qWaitFor([&] {
    const std::vector<FeedStatus> statuses = feeds.Statuses();
    return statuses.size() == 2 && statuses[0].backlog == 0 && statuses[1].backlog == 0 &&
           statuses[1].accepted == 3;
  }, DeadlineMs));
  const std::vector<FeedStatus> statuses = feeds.Statuses();
  EXPECT_EQ(statuses[0].peer, "127.0.0.1:" + std::to_string(source.Port()));
  EXPECT_EQ(statuses[0].offered, 2u);
  EXPECT_EQ(statuses[0].accepted, 2u);
  EXPECT_EQ(statuses[0].state, FeedState::Streaming);
  EXPECT_EQ(statuses[0].lastAnswer.substr(0, 4), "239 ");
  EXPECT_EQ(statuses[1].peer, "localhost:" + std::to_string(other.Port()));

}

// The lines of a file.
std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(OutgoingFeeds, AJournalGrownPastTheBasesKeepsOnlyTheAnswersForArticlesTheyHold) {
  QTemporaryDir dir;
  const std::string base = dir.filePath("one").toStdString();
  ASSERT_TRUE(fixtures::WriteJamBase(base, {Message(1), Message(2), Message(3)}));
  const std::string areasBbs = dir.filePath("areas.bbs").toStdString();
  ASSERT_TRUE(fixtures::WriteAreasBbs(areasBbs, {{'!', base, "FEED.AREA", "2:5020/1"}}));
  StreamingPeer peer;
  const FeedPeer named{"127.0.0.1", peer.Port(), "", ""};
  const std::string journal = dir.filePath(QString::fromStdString(FeedJournalName(named))).toStdString();
  // Answers for 5,000 articles the bases no longer hold, and one for an article they do.
  const std::string held = "<00000001@p0.f1.n5020.z2.fidonet.org>";
  {
    std::ofstream out(journal);
    for (int i = 0; i < 5000; ++i) out << "239 <gone" << i << "@x>\n";
    out << "435 " << held << "\n";
  }

  ServiceState state;
  state.settings.AreasBbsPath = areasBbs;
  state.settings.WorkPath = dir.path().toStdString();
  state.settings.FidoAddress = "2:5020/9999";
  state.settings.FeedScanSeconds = 1;  // the base, just written, is fed once it stands still
  state.settings.FeedTo = named.Name();
  state.areas = std::make_shared<const AreaList>(LoadAreaList(areasBbs));
  OutgoingFeeds feeds(state);
  feeds.Configure();
  ASSERT_TRUE(QTest::qWaitFor([&] { return peer.taken.size() == 2 && FileLines(journal).size() == 3; }, DeadlineMs));
  const std::vector<std::string> lines = FileLines(journal);
  EXPECT_EQ(lines[0], "435 " + held);
  for (const std::string& line : lines) EXPECT_EQ(line.find("gone"), std::string::npos) << line;
  EXPECT_FALSE(peer.taken.contains(held)) << "an article answered before was offered again";
  EXPECT_FALSE(QFile::exists(QString::fromStdString(journal + ".new")));
}

}  // namespace
}  // namespace drav

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

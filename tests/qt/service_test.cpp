// Tests of the news service host over real sockets on 127.0.0.1: event routing into the
// slots, Stop, Restart with its pause, the move to a new port, Disconnect, and the warning of
// a limit of open files too low for the slots, and other group names put in force.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "qt/tcp_server.h"
#include "qt/LoopbackReader.h"
#include "service/news_service.h"
#include "support/ServiceTestSupport.h"
#include "core/settings.h"

namespace drav {
namespace {

constexpr int DeadlineMs = 10000;

int Occupied(NewsService& service) {
  int count = 0;
  for (const Session& slot : service.Slots()) count += slot.Connected ? 1 : 0;
  return count;
}

struct Running {
  Running() {
    service.Slots().shared.settings.Port = "0";
    EXPECT_TRUE(service.Start());
    port = service.ListeningPort();
  }
  NewsService service;
  quint16 port = 0;
};

TEST(NewsService, RoutesEventsIntoTheSlots) {
  Running r;
  std::vector<int> active;
  QObject::connect(&r.service, &NewsService::slotActive, [&](int slotNo) { active.push_back(slotNo); });
  LoopbackReader first(r.port), second(r.port);
  ASSERT_TRUE(first.WaitForLine("20"));
  ASSERT_TRUE(second.WaitForLine("20"));
  EXPECT_TRUE(first.received.contains(" 1/8\r\n") != second.received.contains(" 1/8\r\n"));
  EXPECT_EQ(Occupied(r.service), 2);

  const int secondSlot = second.received.contains(" 2/8\r\n") ? 2 : 1;
  second.socket.write("LIST EXTENSIONS\r\n");
  ASSERT_TRUE(second.WaitForLine("501 "));
  EXPECT_EQ(active, std::vector<int>{secondSlot});

  first.socket.disconnectFromHost();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Occupied(r.service) == 1; }, DeadlineMs));
}

TEST(NewsService, PostRightNeedsANameThatLeadsBackToThePeer) {
  Running r;
  r.service.Slots().shared.settings.UseFQDN = true;
  r.service.Slots().shared.settings.PostAddrMask = "localhost";
  // Every peer's reverse name is "localhost"; the name leads to the address in forward.
  QString forward;
  r.service.Listener().SetHostLookup([&](const QString& query, std::function<void(const QHostInfo&)> done) {
    QHostInfo info;
    if (QHostAddress(query).isNull()) {
      info.setAddresses({QHostAddress(forward)});
    } else {
      info.setHostName(QStringLiteral("localhost"));
    }
    done(info);
  });
  const std::vector<std::pair<QString, QByteArray>> cases = {
      {QStringLiteral("127.0.0.1"), QByteArray::fromStdString(test::Greeting(true, 1))},
      {QStringLiteral("10.1.2.3"), QByteArray::fromStdString(test::Greeting(false, 1))},
  };
  for (const auto& [address, expected] : cases) {
    forward = address;
    LoopbackReader reader(r.port);
    ASSERT_TRUE(reader.WaitForLine(expected)) << reader.received.toStdString();
    EXPECT_EQ(r.service.Slots()[0].PeerHost, address == "127.0.0.1" ? "localhost" : "127.0.0.1");
    reader.socket.disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Occupied(r.service) == 0; }, DeadlineMs));
  }
}

TEST(NewsService, StopEndsEveryConnectionAndFreesTheSlots) {
  Running r;
  LoopbackReader reader(r.port);
  ASSERT_TRUE(reader.WaitForLine("20"));
  r.service.Stop();
  EXPECT_FALSE(r.service.Listening());
  EXPECT_EQ(Occupied(r.service), 0);
  ASSERT_TRUE(reader.WaitForEnd());
  EXPECT_TRUE(r.service.Start());
}

TEST(NewsService, DisconnectEndsOneSlotsConnection) {
  Running r;
  LoopbackReader first(r.port);
  ASSERT_TRUE(first.WaitForLine("20"));
  LoopbackReader second(r.port);
  ASSERT_TRUE(second.WaitForLine("20"));
  r.service.Disconnect(1);
  r.service.Disconnect(0);
  r.service.Disconnect(9);
  ASSERT_TRUE(first.WaitForEnd());
  EXPECT_FALSE(r.service.Slots()[0].Connected);
  EXPECT_TRUE(r.service.Slots()[1].Connected);
  EXPECT_EQ(second.socket.state(), QAbstractSocket::ConnectedState);
}

TEST(NewsService, RestartReopensOnItsOwnPortAfterAPause) {
  Running r;
  LoopbackReader reader(r.port);
  ASSERT_TRUE(reader.WaitForLine("20"));
  std::vector<bool> restarted;
  QObject::connect(&r.service, &NewsService::restarted, [&](bool listening) { restarted.push_back(listening); });

  QElapsedTimer clock;
  clock.start();
  r.service.Restart();
  EXPECT_FALSE(r.service.Listening());
  EXPECT_EQ(Occupied(r.service), 0);
  ASSERT_TRUE(reader.WaitForEnd());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !restarted.empty(); }, DeadlineMs));
  EXPECT_GE(clock.elapsed(), 900);
  EXPECT_EQ(restarted, std::vector<bool>{true});
  // The reloaded Port setting (the default, 119) is not taken over.
  EXPECT_EQ(r.service.Settings().Port, "119");
  EXPECT_EQ(r.service.Port(), QStringLiteral("0"));
  LoopbackReader again(r.service.ListeningPort());
  ASSERT_TRUE(again.WaitForLine("20"));
}

// Slots the limit of open files cannot serve are named in the log, at a load of the settings
// and when settings with other slots are put in force.
TEST(NewsService, WarnsOfALimitOfOpenFilesTooLowForTheSlots) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit scarce = saved;
  scarce.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &scarce), 0);
  NewsService service;
  std::vector<std::string> log;
  QObject::connect(&service, &NewsService::logLine, [&](const QString& line) { log.push_back(line.toStdString()); });
  SettingsRecord settings = service.Settings();
  settings.Slots = 100;
  service.ApplySettings(settings);
  settings.Slots = 300;
  service.ApplySettings(settings);
  service.ApplySettings(settings);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(log, std::vector<std::string>{"warning: Slots=300 needs about 364 open files, more than the limit of 200 "
                                          "(ulimit -n, LimitNOFILE=): connections beyond it fail"});
}

// Other group names put in force serve the same areas under their new names at once; a prefix
// that cannot begin a newsgroup name is named in the log and not used.
TEST(NewsService, OtherGroupNamesTakeEffectAtOnce) {
  NewsService service;
  std::vector<std::string> log;
  QObject::connect(&service, &NewsService::logLine, [&](const QString& line) { log.push_back(line.toStdString()); });
  const std::vector<Area> areas = {{"RU.TEST", "/bases/rutest", 'J'}, {"SU.OLD", "/bases/suold", 'S'}};
  service.Slots().shared.areas = std::make_shared<const AreaList>(areas);
  const auto names = [&] {
    std::vector<std::string> served;
    for (const Area& area : service.Areas()->Areas()) served.push_back(service.Areas()->NameOf(area));
    return served;
  };
  SettingsRecord settings = service.Settings();
  settings.GroupNames = GroupNameForm::Lower;
  settings.GroupPrefix = "fido.";
  service.ApplySettings(settings);
  EXPECT_EQ(names(), (std::vector<std::string>{"fido.ru.test", "fido.su.old"}));
  EXPECT_EQ(service.Areas()->Areas(), areas);
  settings.GroupPrefix = "fido ";
  service.ApplySettings(settings);
  service.ApplySettings(settings);
  EXPECT_EQ(names(), (std::vector<std::string>{"ru.test", "su.old"}));
  EXPECT_EQ(log, std::vector<std::string>{"warning: GroupPrefix \"fido \" cannot begin a newsgroup name (letters, "
                                          "digits, + - _ and dots between them): not used"});
}

TEST(NewsService, MovesToANewPort) {
  Running r;
  LoopbackReader reader(r.port);
  ASSERT_TRUE(reader.WaitForLine("20"));
  // The first listener takes a free port; the move goes to another free one.
  NewsService probe;
  probe.Slots().shared.settings.Port = "0";
  ASSERT_TRUE(probe.Start());
  const QString target = QString::number(probe.ListeningPort());
  probe.Stop();

  ASSERT_TRUE(r.service.MoveToPort(target));
  EXPECT_EQ(r.service.Port(), target);
  EXPECT_EQ(QString::number(r.service.ListeningPort()), target);
  EXPECT_EQ(Occupied(r.service), 0);
  ASSERT_TRUE(reader.WaitForEnd());
  LoopbackReader moved(r.service.ListeningPort());
  ASSERT_TRUE(moved.WaitForLine("20"));

  // A stopped service starts listening when moved.
  r.service.Stop();
  EXPECT_FALSE(r.service.MoveToPort(QStringLiteral("no-such-service")));
  EXPECT_FALSE(r.service.LastError().isEmpty());
  ASSERT_TRUE(r.service.MoveToPort(QStringLiteral("0")));
  EXPECT_TRUE(r.service.Listening());
}

}  // namespace
}  // namespace drav

int main(int argc, char** argv) {
  // Restart reloads the settings: they live in a directory of this test's own.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

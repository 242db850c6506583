// Access over the real listener with the resolver's answers made up by the test: a reverse
// name counts only when its forward look-up gives the peer's address back, so a peer that
// names itself "localhost" in its reverse zone gains no post right, and a refused peer's
// bytes never reach a command handler.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTest>
#include <cctype>
#include <map>
#include <ostream>
#include <string>

#include "qt/tcp_server.h"
#include "qt/LoopbackReader.h"
#include "nntp/connection_events.h"
#include "nntp/session.h"
#include "support/ServiceTestSupport.h"
#include "service/config_store.h"
#include "core/settings.h"

namespace drav {
namespace {

// The resolver as the test describes it: reverse names of addresses, addresses of names; a
// question without an answer fails as an unknown host.
struct Resolver {
  std::map<QString, QString> reverse;
  std::map<QString, QList<QHostAddress>> forward;

  void Install(TcpServer& server) {
    server.SetHostLookup([this, &server](const QString& query, std::function<void(const QHostInfo&)> done) {
      QHostInfo info;
      if (!QHostAddress(query).isNull()) {
        auto found = reverse.find(query);
        if (found == reverse.end()) info.setError(QHostInfo::HostNotFound);
        else info.setHostName(found->second);
      } else {
        auto found = forward.find(query);
        if (found == forward.end()) info.setError(QHostInfo::HostNotFound);
        else info.setAddresses(found->second);
      }
      // Answered later on the one thread, as the system's resolver does; dropped with the
      // listener.
      QMetaObject::invokeMethod(&server, [done, info] { done(info); }, Qt::QueuedConnection);
    });
  }
};

// The listener wired to the service core as the service does it.
class Service {
 public:
  Service() {
    test::ResetService(slots_);
    QObject::connect(&server_, &TcpServer::accepted, [this](SocketId s) { AcceptConnection(slots_, server_, s); });
    QObject::connect(&server_, &TcpServer::dataArrived, [this](SocketId s) { DataArrived(slots_, server_, s); });
    QObject::connect(&server_, &TcpServer::closed, [this](SocketId s) { PeerClosed(slots_, s); });
    resolver.Install(server_);
    server_.SetPort(QStringLiteral("0"));
    EXPECT_TRUE(server_.Open());
  }
  quint16 Port() const { return server_.ListeningPort(); }
  SlotTable& Slots() { return slots_; }
  Resolver resolver;

 private:
  TcpServer server_;
  SlotTable slots_;
};


// A case's name as a test name: letters and digits, "_" for the rest.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

QByteArray Greeting(bool post) {
  return QByteArray::fromStdString(test::Greeting(post, 1) + "\r\n");
}

struct NameCase {
  const char* name;
  const char* reverse;              // reverse name of 127.0.0.1; nullptr: the look-up fails
  QList<QHostAddress> forward;      // addresses of that name; empty: the look-up fails
  bool mayPost;
  const char* peerHost;
};

// Tests show a case by its name.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ForwardConfirmation : public testing::TestWithParam<NameCase> {};

TEST_P(ForwardConfirmation, OnlyAConfirmedNameMatchesThePostMask) {
  const NameCase& c = GetParam();
  Service service;
  service.Slots().shared.settings.UseFQDN = true;
  service.Slots().shared.settings.PostAddrMask = "localhost";
  if (c.reverse != nullptr) service.resolver.reverse["127.0.0.1"] = c.reverse;
  if (!c.forward.isEmpty()) service.resolver.forward[c.reverse] = c.forward;
  LoopbackReader peer(service.Port());
  ASSERT_TRUE(peer.ReadLines(1));
  EXPECT_EQ(peer.received, Greeting(c.mayPost));
  EXPECT_EQ(service.Slots()[0].PeerHost, c.peerHost);
  EXPECT_EQ(service.Slots()[0].PostAllowed, c.mayPost);
  peer.socket.write("POST\r\n");
  ASSERT_TRUE(peer.ReadLines(2));
  EXPECT_TRUE(peer.received.endsWith(c.mayPost ? "340 posting allowed, continue pls\r\n"
                                               : "440 posting not allowed\r\n"));
}

const NameCase NameCases[] = {
    {"confirmed", "localhost", {QHostAddress("127.0.0.1")}, true, "localhost"},
    {"confirmed among several", "localhost", {QHostAddress("10.1.1.1"), QHostAddress("127.0.0.1")}, true,
     "localhost"},
    {"forward gives another address", "localhost", {QHostAddress("192.0.2.10")}, false, "127.0.0.1"},
    {"forward gives the IPv6 loopback", "localhost", {QHostAddress("::1")}, false, "127.0.0.1"},
    {"forward fails", "localhost", {}, false, "127.0.0.1"},
    {"reverse fails", nullptr, {}, false, "127.0.0.1"},
};

INSTANTIATE_TEST_SUITE_P(Resolver, ForwardConfirmation, testing::ValuesIn(NameCases),
                         CaseName<NameCase>);

// A peer refused by a deny mask on its confirmed name: greeting, refusal and close; what it
// sent before and after is never handled.
TEST(RefusedOverTheListener, SeesOnlyTheRefusal) {
  Service service;
  service.Slots().shared.settings.UseFQDN = true;
  service.Slots().shared.settings.DenyAddrMask = "*.bad.example";
  service.resolver.reverse["127.0.0.1"] = "evil.bad.example";
  service.resolver.forward["evil.bad.example"] = {QHostAddress("127.0.0.1")};
  LoopbackReader peer(service.Port());
  peer.socket.write("LIST\r\nPOST\r\n");
  ASSERT_TRUE(peer.WaitForEnd());
  EXPECT_EQ(peer.received, Greeting(false) + "550 You are not allowed to use this server. Bye!\r\n");
  for (const Session& slot : service.Slots()) {
    EXPECT_FALSE(slot.Connected);
    EXPECT_TRUE(slot.LastCommand.empty());
  }
}

// The same name unconfirmed does not match the deny mask either: the key is the address.
TEST(RefusedOverTheListener, UnconfirmedNameIsNotTheKey) {
  Service service;
  service.Slots().shared.settings.UseFQDN = true;
  service.Slots().shared.settings.DenyAddrMask = "*.bad.example";
  service.resolver.reverse["127.0.0.1"] = "evil.bad.example";
  LoopbackReader peer(service.Port());
  ASSERT_TRUE(peer.ReadLines(1));
  EXPECT_EQ(peer.received, Greeting(false));
  EXPECT_EQ(service.Slots()[0].PeerHost, "127.0.0.1");
}

// The masks as an operator writes them into the settings file by hand: every mask of a list
// must arrive, whatever the storage format thinks of ";" and ",", or a deny list silently
// loses masks and lets their peers in.
struct StoredMaskCase {
  const char* name;
  const char* line;      // the line in the settings file
  const char* loaded;    // DenyAddrMask as loaded
};

void PrintTo(const StoredMaskCase& c, std::ostream* os) { *os << c.name; }

class StoredMasks : public testing::TestWithParam<StoredMaskCase> {};

QString SettingsFile() {
  return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Holmvik/NNTPserver.conf";
}

TEST_P(StoredMasks, EveryMaskOfAListArrives) {
  const StoredMaskCase& c = GetParam();
  QDir().mkpath(QFileInfo(SettingsFile()).path());
  QFile file(SettingsFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(QByteArray("[config]\nUseFQDN=0\nAllowAddrMask=*\n") + c.line + "\n");
  file.close();
  Service service;
  const LoadedSettings loaded = LoadSettings();
  service.Slots().shared.settings = loaded.settings;
  EXPECT_EQ(loaded.settings.DenyAddrMask, c.loaded);
  LoopbackReader peer(service.Port());
  ASSERT_TRUE(peer.WaitForEnd());
  EXPECT_EQ(peer.received, Greeting(false) + "550 You are not allowed to use this server. Bye!\r\n");
}

const StoredMaskCase StoredMaskCases[] = {
    {"quoted", "DenyAddrMask=\"10.6.6.6;127.0.0.1\"", "10.6.6.6;127.0.0.1"},
    {"semicolon", "DenyAddrMask=10.6.6.6;127.0.0.1", "10.6.6.6;127.0.0.1"},
    {"comma inside a mask", "DenyAddrMask=10.6.6.6,7;127.0.0.1", "10.6.6.6,7;127.0.0.1"},
    {"blank before a separator", "DenyAddrMask=10.6.6.6 ;127.0.0.1", "10.6.6.6 ;127.0.0.1"},
};

INSTANTIATE_TEST_SUITE_P(SettingsFile, StoredMasks, testing::ValuesIn(StoredMaskCases),
                         CaseName<StoredMaskCase>);

}  // namespace
}  // namespace drav

int main(int argc, char** argv) {
  // The settings of this test live in a directory of its own.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

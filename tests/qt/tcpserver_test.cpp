// Tests of the TCP listener over real sockets on the loopback addresses: its events, reads,
// partial sends, graceful closes, the peer's address forms and the forward-confirmed name,
// a listening socket passed in place of a port, and accepting again after running out of
// descriptors.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QTest>
#include <cerrno>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "qt/tcp_server.h"

namespace drav {
namespace {

constexpr int DeadlineMs = 10000;

template <typename Condition>
bool WaitUntil(Condition condition) {
  return QTest::qWaitFor(condition, DeadlineMs);
}

// A plain client socket that reads only when told to, so a test can stall it.
class Client {
 public:
  // Connects over IPv4 or IPv6 loopback; valid() tells whether it worked.
  explicit Client(quint16 port, bool ipv6 = false) {
    fd_ = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    int result = -1;
    if (ipv6) {
      sockaddr_in6 to{};
      to.sin6_family = AF_INET6;
      to.sin6_port = htons(port);
      to.sin6_addr = in6addr_loopback;
      result = connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to);
    } else {
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(port);
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      result = connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    if (result != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~Client() { Close(); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool valid() const { return fd_ >= 0; }
  void Write(const std::string& text) {
    ASSERT_EQ(send(fd_, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }
  // Takes what has arrived into received(); false once the server has closed.
  bool Drain() {
    char buffer[65536];
    for (;;) {
      const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      if (got > 0) {
        received_.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      if (got == 0) {
        ended_ = true;
        return false;
      }
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
  }
  // Reads, letting the server's events run, until the server has closed the connection.
  bool ReadToEnd() {
    return WaitUntil([&] { return !Drain() && ended_; });
  }
  const std::string& received() const { return received_; }
  // Shuts down the sending side only: the peer's end of input, reading goes on.
  void EndInput() { shutdown(fd_, SHUT_WR); }
  // Closes with a reset instead of the ordinary end.
  void Reset() {
    const linger abort{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    Close();
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  std::string received_;
  bool ended_ = false;
};

// Records the listener's events.
struct Events {
  explicit Events(TcpServer& server) {
    QObject::connect(&server, &TcpServer::accepted, [this](SocketId s) { accepted.push_back(s); });
    QObject::connect(&server, &TcpServer::dataArrived, [this](SocketId s) { data.push_back(s); });
    QObject::connect(&server, &TcpServer::inputEnded, [this](SocketId s) { ended.push_back(s); });
    QObject::connect(&server, &TcpServer::written, [this](SocketId s) { written.push_back(s); });
    QObject::connect(&server, &TcpServer::closed, [this](SocketId s) { closed.push_back(s); });
    QObject::connect(&server, &TcpServer::socketError,
                     [this](SocketId s, int, const QString& text) { errors.emplace_back(s, text); });
  }
  std::vector<SocketId> accepted, data, ended, written, closed;
  std::vector<std::pair<SocketId, QString>> errors;
};

// A listener on a free port.
struct Listening {
  Listening() {
    server.SetPort(QStringLiteral("0"));
    EXPECT_TRUE(server.Open());
    port = server.ListeningPort();
  }
  TcpServer server;
  Events events{server};
  quint16 port = 0;
};

// Look-ups answered by the test: each question waits until the test answers it.
struct HeldLookups {
  struct Question {
    QString query;
    std::function<void(const QHostInfo&)> done;
  };
  explicit HeldLookups(TcpServer& server) {
    server.SetHostLookup([this](const QString& query, std::function<void(const QHostInfo&)> done) {
      questions.push_back({query, std::move(done)});
    });
  }
  static QHostInfo Name(const QString& name) {
    QHostInfo info;
    info.setHostName(name);
    return info;
  }
  static QHostInfo Addresses(const QList<QHostAddress>& addresses) {
    QHostInfo info;
    info.setAddresses(addresses);
    return info;
  }
  static QHostInfo Failure() {
    QHostInfo info;
    info.setError(QHostInfo::HostNotFound);
    return info;
  }
  void Answer(std::size_t index, const QHostInfo& info) { questions.at(index).done(info); }
  std::deque<Question> questions;
};

std::string Pattern(std::size_t from, std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((from + i) * 7 % 251);
  return bytes;
}

TEST(TcpServer, RaisesAcceptDataEndOfInputAndCloseAndReadsWhatWaits) {
  Listening l;
  Client client(l.port);
  ASSERT_TRUE(client.valid());
  ASSERT_TRUE(WaitUntil([&] { return l.events.accepted.size() == 1; }));
  const SocketId id = l.events.accepted[0];
  EXPECT_NE(id, 0u);
  EXPECT_EQ(l.server.PeerAddress(id), "127.0.0.1");
  // The real resolver: the loopback address's own name confirms itself.
  EXPECT_EQ(QString::fromStdString(l.server.PeerHostName(id)), QHostInfo::fromName("127.0.0.1").hostName());

  char buffer[16];
  EXPECT_EQ(l.server.Read(id, buffer, sizeof buffer), 0u);
  client.Write("hello\r\n");
  ASSERT_TRUE(WaitUntil([&] { return l.server.BytesWaiting(id) == 7; }));
  ASSERT_EQ(l.events.data.size(), 1u);
  ASSERT_EQ(l.server.Read(id, buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "hel");

  // The peer's end of input comes after its bytes; they are still read, and sends still go.
  client.EndInput();
  ASSERT_TRUE(WaitUntil([&] { return l.events.ended.size() == 1; }));
  EXPECT_EQ(l.events.ended[0], id);
  ASSERT_EQ(l.server.Read(id, buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "lo\r\n");
  EXPECT_EQ(l.server.Read(id, buffer, sizeof buffer), 0u);
  ASSERT_EQ(l.server.Send(id, "answer\r\n", 8), 8u);
  ASSERT_TRUE(WaitUntil([&] { return !l.events.written.empty() && l.server.BytesToWrite(id) == 0; }));
  ASSERT_TRUE(WaitUntil([&] { return client.Drain() && client.received() == "answer\r\n"; }));
  EXPECT_TRUE(l.events.closed.empty());

  // A reset ends the connection with the close event.
  client.Reset();
  ASSERT_TRUE(WaitUntil([&] {
    l.server.Send(id, "x", 1);
    return l.events.closed.size() == 1;
  }));
  EXPECT_EQ(l.events.closed[0], id);
  EXPECT_EQ(l.server.Read(id, buffer, sizeof buffer), 0u);
  EXPECT_EQ(l.server.Send(id, "x", 1), 0u);
  EXPECT_EQ(l.server.PeerAddress(id), "");
  EXPECT_EQ(l.server.ConnectionCount(), 0u);

  // A later connection never gets an earlier handle.
  Client second(l.port);
  ASSERT_TRUE(WaitUntil([&] { return l.events.accepted.size() == 2; }));
  EXPECT_GT(l.events.accepted[1], id);
  EXPECT_TRUE(l.events.errors.empty());
}

// A handler that closes its own connection inside its data event finds everything in place
// when it returns; the notifiers go once control is back in the loop.
TEST(TcpServer, AConnectionClosedInsideItsOwnDataEventIsFreedAfterIt) {
  Listening l;
  Client client(l.port);
  ASSERT_TRUE(WaitUntil([&] { return l.events.accepted.size() == 1; }));
  const SocketId id = l.events.accepted[0];
  int handled = 0;
  QObject::connect(&l.server, &TcpServer::dataArrived, [&](SocketId) {
    ++handled;
    l.server.Send(id, "bye\r\n", 5);
    l.server.CloseClient(id);
    EXPECT_EQ(l.server.BytesWaiting(id), 0u);
  });
  client.Write("x");
  ASSERT_TRUE(client.ReadToEnd());
  EXPECT_EQ(client.received(), "bye\r\n");
  EXPECT_EQ(handled, 1);
  // The server reads the peer's input to its end before it lets the socket go.
  client.Close();
  EXPECT_TRUE(WaitUntil([&] { return l.server.findChildren<QSocketNotifier*>().empty(); }));
  EXPECT_TRUE(l.events.closed.empty());
}

TEST(TcpServer, AcceptWaitsForLookUpsWithoutHoldingUpOthers) {
  Listening l;
  HeldLookups lookups(l.server);
  Client first(l.port);
  first.Write("early\r\n");
  ASSERT_TRUE(WaitUntil([&] { return lookups.questions.size() == 1; }));
  Client second(l.port);
  ASSERT_TRUE(WaitUntil([&] { return lookups.questions.size() == 2; }));
  Client leaving(l.port);
  ASSERT_TRUE(WaitUntil([&] { return lookups.questions.size() == 3; }));
  EXPECT_EQ(lookups.questions[0].query, "127.0.0.1");
  EXPECT_TRUE(l.events.accepted.empty());
  EXPECT_TRUE(l.events.data.empty());

  // The second peer's look-up ends first, and it is served first.
  lookups.Answer(1, HeldLookups::Failure());
  ASSERT_EQ(l.events.accepted.size(), 1u);
  const SocketId second_id = l.events.accepted[0];
  EXPECT_EQ(l.server.PeerHostName(second_id), "127.0.0.1");

  // Bytes sent before the accept are raised right after it.
  lookups.Answer(0, HeldLookups::Failure());
  ASSERT_EQ(l.events.accepted.size(), 2u);
  const SocketId first_id = l.events.accepted[1];
  ASSERT_TRUE(WaitUntil([&] { return !l.events.data.empty(); }));
  EXPECT_EQ(l.events.data[0], first_id);
  EXPECT_EQ(l.server.BytesWaiting(first_id), 7u);

  // A peer that resets before its look-ups end is never announced, and never closed.
  leaving.Reset();
  ASSERT_TRUE(WaitUntil([&] { return l.server.ConnectionCount() == 2; }));
  lookups.Answer(2, HeldLookups::Failure());
  EXPECT_EQ(l.events.accepted.size(), 2u);
  EXPECT_TRUE(l.events.closed.empty());

  // One that only ended its input is announced with its bytes and its end of input.
  Client halfClosed(l.port);
  halfClosed.Write("QUIT\r\n");
  halfClosed.EndInput();
  ASSERT_TRUE(WaitUntil([&] { return lookups.questions.size() == 4; }));
  lookups.Answer(3, HeldLookups::Failure());
  ASSERT_EQ(l.events.accepted.size(), 3u);
  const SocketId halfId = l.events.accepted[2];
  ASSERT_TRUE(WaitUntil([&] { return !l.events.ended.empty(); }));
  EXPECT_EQ(l.events.ended.back(), halfId);
  EXPECT_EQ(l.server.BytesWaiting(halfId), 6u);
}

TEST(TcpServer, HostNameCountsOnlyWhenItLeadsBackToThePeer) {
  const QHostAddress loopback(QStringLiteral("127.0.0.1"));
  const QHostAddress elsewhere(QStringLiteral("10.9.8.7"));
  const QHostAddress mapped(QStringLiteral("::ffff:127.0.0.1"));
  struct Case {
    const char* what;
    QHostInfo reverse;
    bool asksForward;
    QHostInfo forward;
    std::string hostName;
  };
  const std::vector<Case> cases = {
      {"confirmed", HeldLookups::Name("localhost"), true, HeldLookups::Addresses({elsewhere, loopback}),
       "localhost"},
      {"confirmed by a mapped address", HeldLookups::Name("localhost"), true, HeldLookups::Addresses({mapped}),
       "localhost"},
      {"leads elsewhere", HeldLookups::Name("localhost"), true, HeldLookups::Addresses({elsewhere}), "127.0.0.1"},
      {"forward fails", HeldLookups::Name("localhost"), true, HeldLookups::Failure(), "127.0.0.1"},
      {"no reverse name", HeldLookups::Failure(), false, QHostInfo(), "127.0.0.1"},
      {"reverse name is an address", HeldLookups::Name("10.9.8.7"), false, QHostInfo(), "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Listening l;
    HeldLookups lookups(l.server);
    Client client(l.port);
    ASSERT_TRUE(WaitUntil([&] { return lookups.questions.size() == 1; }));
    lookups.Answer(0, c.reverse);
    if (c.asksForward) {
      ASSERT_EQ(lookups.questions.size(), 2u);
      EXPECT_EQ(lookups.questions[1].query, "localhost");
      EXPECT_TRUE(l.events.accepted.empty());
      lookups.Answer(1, c.forward);
    }
    EXPECT_EQ(lookups.questions.size(), c.asksForward ? 2u : 1u);
    ASSERT_EQ(l.events.accepted.size(), 1u);
    EXPECT_EQ(l.server.PeerHostName(l.events.accepted[0]), c.hostName);
    EXPECT_EQ(l.server.PeerAddress(l.events.accepted[0]), "127.0.0.1");
  }
}

TEST(TcpServer, WritesIPv4PeersDottedAndIPv6PeersInStandardForm) {
  const std::vector<std::pair<const char*, const char*>> forms = {
      {"127.0.0.1", "127.0.0.1"},
      {"::ffff:192.168.1.20", "192.168.1.20"},
      {"::1", "::1"},
      {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
  };
  for (const auto& [given, written] : forms) {
    EXPECT_EQ(AddressText(QHostAddress(QString::fromLatin1(given))), written) << given;
  }
  EXPECT_EQ(AddressText(QHostAddress()), "");

  Listening l;
  Client ipv6(l.port, true);
  if (!ipv6.valid()) GTEST_SKIP() << "no IPv6 loopback here";
  ASSERT_TRUE(WaitUntil([&] { return l.events.accepted.size() == 1; }));
  EXPECT_EQ(l.server.PeerAddress(l.events.accepted[0]), "::1");
}

TEST(TcpServer, SendTakesOnlyWhatFitsAndLosesNothing) {
  Listening l;
  Client client(l.port);
  ASSERT_TRUE(WaitUntil([&] { return l.events.accepted.size() == 1; }));
  const SocketId id = l.events.accepted[0];

  // The reader stalls: sends take ever less, then nothing, and what was taken stays bounded.
  constexpr std::size_t chunk = 300000;  // does not divide the send buffer's bound
  std::size_t total = 0;
  bool partial = false;
  int nothingTaken = 0;
  for (int attempt = 0; attempt < 100000 && nothingTaken < 50; ++attempt) {
    const std::string bytes = Pattern(total, chunk);
    const std::size_t taken = l.server.Send(id, bytes.data(), bytes.size());
    if (taken > 0 && taken < chunk) partial = true;
    nothingTaken = taken == 0 ? nothingTaken + 1 : 0;
    total += taken;
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(partial);
  EXPECT_EQ(nothingTaken, 50);

  // Once the reader reads again, everything taken arrives once and in order.
  const std::size_t wanted = total + 4 * chunk;
  ASSERT_TRUE(WaitUntil([&] {
    client.Drain();
    if (total < wanted) {
      const std::string bytes = Pattern(total, std::min(chunk, wanted - total));
      total += l.server.Send(id, bytes.data(), bytes.size());
    }
    return client.received().size() >= wanted;
  }));
  EXPECT_EQ(client.received().size(), wanted);
  EXPECT_TRUE(client.received() == Pattern(0, wanted));
}

TEST(TcpServer, ClosingAClientDeliversWhatWasSentWithoutACloseEvent) {
  Listening l;
  Client client(l.port);
  ASSERT_TRUE(WaitUntil([&] { return l.events.accepted.size() == 1; }));
  const SocketId id = l.events.accepted[0];
  const std::string bytes = Pattern(0, 768 * 1024);
  ASSERT_EQ(l.server.Send(id, bytes.data(), bytes.size()), bytes.size());
  l.server.CloseClient(id);
  EXPECT_EQ(l.server.Send(id, "x", 1), 0u);
  EXPECT_EQ(l.server.PeerAddress(id), "");
  ASSERT_TRUE(client.ReadToEnd());
  EXPECT_TRUE(client.received() == bytes);
  EXPECT_TRUE(l.events.closed.empty());
}

TEST(TcpServer, ClosingTheListenerEndsEveryConnectionWithoutCloseEvents) {
  Listening l;
  HeldLookups lookups(l.server);
  Client first(l.port), second(l.port);
  ASSERT_TRUE(WaitUntil([&] { return lookups.questions.size() == 2; }));
  lookups.Answer(0, HeldLookups::Failure());
  ASSERT_EQ(l.events.accepted.size(), 1u);
  Client waiting(l.port);  // still in its look-ups when the listener closes
  ASSERT_TRUE(WaitUntil([&] { return lookups.questions.size() == 3; }));
  ASSERT_EQ(l.server.Send(l.events.accepted[0], "bye\r\n", 5), 5u);

  l.server.Close();
  EXPECT_FALSE(l.server.IsListening());
  ASSERT_TRUE(first.ReadToEnd());
  ASSERT_TRUE(second.ReadToEnd());
  ASSERT_TRUE(waiting.ReadToEnd());
  EXPECT_EQ(first.received(), "bye\r\n");
  lookups.Answer(1, HeldLookups::Failure());
  lookups.Answer(2, HeldLookups::Failure());
  EXPECT_EQ(l.events.accepted.size(), 1u);
  EXPECT_TRUE(l.events.closed.empty());
  EXPECT_FALSE(Client(l.port).valid());
  l.server.Close();  // a second close does nothing

  // Open again on the same port.
  l.server.SetPort(QString::number(l.port));
  ASSERT_TRUE(l.server.Open());
  EXPECT_TRUE(l.server.Open());  // a second open does nothing
  Client again(l.port);
  ASSERT_TRUE(WaitUntil([&] { return lookups.questions.size() == 4; }));
  lookups.Answer(3, HeldLookups::Failure());
  EXPECT_EQ(l.events.accepted.size(), 2u);
}

TEST(TcpServer, ReportsAPortItCannotOpen) {
  Listening taken;
  TcpServer server;
  Events events(server);
  const QString port = QString::number(taken.port);
  server.SetPort(port);
  EXPECT_FALSE(server.Open());
  EXPECT_FALSE(server.IsListening());
  EXPECT_TRUE(server.LastError().contains(port)) << server.LastError().toStdString();
  EXPECT_TRUE(server.LastError().contains(QStringLiteral("in use"))) << server.LastError().toStdString();
  ASSERT_EQ(events.errors.size(), 1u);
  EXPECT_EQ(events.errors[0].first, 0u);
  EXPECT_EQ(events.errors[0].second, server.LastError());

  server.SetPort(QStringLiteral("no-such-service"));
  EXPECT_FALSE(server.Open());
  EXPECT_TRUE(server.LastError().contains(QStringLiteral("no-such-service")));
  EXPECT_EQ(events.errors.size(), 2u);
}

// A listening socket made as a service manager makes one, on a free loopback port.
int PassedListeningSocket(quint16& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
    close(fd);
    return -1;
  }
  port = ntohs(at.sin_port);
  return fd;
}

TEST(TcpServer, ServesAPassedSocketAgainAfterClosing) {
  quint16 port = 0;
  const int passed = PassedListeningSocket(port);
  ASSERT_GE(passed, 0);
  TcpServer server;
  Events events(server);
  // The port text is not used while a passed socket is served.
  server.SetPort(QStringLiteral("no-such-service"));
  server.ServePassedSocket(passed);
  for (std::size_t round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(server.Open()) << server.LastError().toStdString();
    EXPECT_EQ(server.ListeningPort(), port);
    Client client(port);
    ASSERT_TRUE(client.valid());
    ASSERT_TRUE(WaitUntil([&] { return events.accepted.size() == round; }));
    server.Close();
    EXPECT_FALSE(server.IsListening());
    // Closing the listener leaves the passed socket itself open.
    EXPECT_GE(fcntl(passed, F_GETFD), 0);
  }
  EXPECT_TRUE(events.errors.empty());
  close(passed);
}

TEST(TcpServer, TakesThePortAsANumberOrAServiceName) {
  const std::vector<std::pair<const char*, int>> ports = {
      {"119", 119}, {"0", 0}, {"65535", 65535}, {"65536", -1}, {"", -1},
      {"-1", -1},   {"1x", -1}, {"nntp", 119},  {"no-such-service", -1},
  };
  for (const auto& [text, number] : ports) EXPECT_EQ(ResolvePort(QString::fromLatin1(text)), number) << text;
}

// Out of descriptors, an accept fails and the listener pauses; it accepts again once the
// pause is over and descriptors are free, so that a burst of connections never ends the
// service's listening for good.
TEST(TcpServer, AcceptsAgainAfterRunningOutOfDescriptors) {
  Listening l;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  Client waiting(l.port);
  ASSERT_TRUE(waiting.valid());
  // The lowest free descriptor is the limit: the accept has none left.
  const int lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  rlimit scarce = saved;
  scarce.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &scarce), 0);
  const bool failed = WaitUntil([&] { return !l.events.errors.empty(); });
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_TRUE(failed);
  EXPECT_EQ(l.events.errors[0].first, 0u);
  EXPECT_TRUE(l.events.accepted.empty());
  ASSERT_TRUE(WaitUntil([&] { return l.events.accepted.size() == 1; }));
  EXPECT_EQ(l.server.PeerAddress(l.events.accepted[0]), "127.0.0.1");
}

TEST(TcpServer, RunsAnActionLater) {
  TcpServer server;
  bool ran = false;
  server.RunLater(20, [&] { ran = true; });
  EXPECT_FALSE(ran);
  ASSERT_TRUE(WaitUntil([&] { return ran; }));
}

}  // namespace
}  // namespace drav

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

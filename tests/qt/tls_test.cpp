// TLS of the TCP listener over real sockets on 127.0.0.1, with an OpenSSL peer and a
// certificate made by openssl req: the TLS port both ways with half-close and the written
// event, a stalled TLS reader within the output bound, a full read-ahead, STARTTLS after its
// reply with what was pipelined dropped, failed and unfinished handshakes; and the service
// loading the TLS files and closing silent starts on either port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "qt/tcp_server.h"
#include "qt/tls_context.h"
#include "service/news_service.h"

namespace drav {
namespace {

constexpr int DeadlineMs = 10000;

template <typename Condition>
bool WaitUntil(Condition condition) {
  return QTest::qWaitFor(condition, DeadlineMs);
}

// An encrypted key whose bytes, decrypted with an empty passphrase, happen to end in valid
// padding (one key in some 256 does): only the passphrase being asked for shows it encrypted.
const char* const KeyPaddedForAnEmptyPassphrase =
    "-----BEGIN EC PRIVATE KEY-----\n"
    "Proc-Type: 4,ENCRYPTED\n"
    "DEK-Info: AES-128-CBC,A45A57F451C8D21BFF5926237809464B\n\n"
    "x95aO6AjRL7RHGEXc03ODPJHes8m5DjTyxhkP7th2p5lxp3t9bfPzIzB9n3gKiTo\n"
    "2mbLYbA+V7b9p+QU+1qXsWa187VvvNvRKcIhfe1Ey8HtX+xNhHDLN2NnCMaQ2Mji\n"
    "QbpWsLfCM0aNOO+fXrX9I2FmERWSaJL5KpQJseUr5gI=\n"
    "-----END EC PRIVATE KEY-----\n";

// The certificates of the suite, made once: a server's, another one, the server's key
// encrypted with a passphrase, and the encrypted key above.
class Certificates {
 public:
  Certificates() {
    made_ = directory_.isValid() && Make("server") && Make("other") &&
            Run("openssl ec -in " + Key("server") + " -aes128 -passout pass:x -out " + Path("encrypted.key")) &&
            static_cast<bool>(std::ofstream(Path("padded.key")) << KeyPaddedForAnEmptyPassphrase);
  }
  bool made() const { return made_; }
  std::string Path(const std::string& name) const { return directory_.filePath(QString::fromStdString(name)).toStdString(); }
  std::string Certificate(const std::string& name) const { return Path(name + ".crt"); }
  std::string Key(const std::string& name) const { return Path(name + ".key"); }

 private:
  static bool Run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }
  bool Make(const std::string& name) {
    return Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost "
               "-days 2 -keyout " + Key(name) + " -out " + Certificate(name));
  }
  QTemporaryDir directory_;
  bool made_ = false;
};

const Certificates& Files() {
  static const Certificates files;
  return files;
}

// A peer on a non-blocking socket that speaks in the clear first when asked to, then TLS;
// every wait lets the server's events run.
class Peer {
 public:
  explicit Peer(quint16 port) : context_(SSL_CTX_new(TLS_client_method())) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    tls_ = SSL_new(context_);
    SSL_set_fd(tls_, fd_);
  }
  ~Peer() {
    SSL_free(tls_);
    SSL_CTX_free(context_);
    if (fd_ >= 0) close(fd_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool valid() const { return fd_ >= 0; }
  void WritePlain(const std::string& text) {
    ASSERT_EQ(send(fd_, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  }
  // Reads in the clear, byte by byte, up to a line end.
  bool ReadPlainLine(std::string& line) {
    line.clear();
    return WaitUntil([&] {
      char byte = 0;
      while (recv(fd_, &byte, 1, 0) == 1) {
        line.push_back(byte);
        if (byte == '\n') return true;
      }
      return false;
    });
  }
  // True once the handshake has ended well; false when it failed or did not end in time.
  bool Handshake() {
    bool failed = false;
    const bool ended = WaitUntil([&] {
      ERR_clear_error();
      const int result = SSL_connect(tls_);
      if (result == 1) return true;
      const int error = SSL_get_error(tls_, result);
      failed = error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE;
      return failed;
    });
    return ended && !failed;
  }
  bool Write(const std::string& text) {
    std::size_t done = 0;
    return WaitUntil([&] {
      while (done < text.size()) {
        const int put = SSL_write(tls_, text.data() + done, static_cast<int>(text.size() - done));
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
      }
      return true;
    });
  }
  // Takes what has arrived into received(); false once the server has closed.
  bool Drain() {
    char buffer[65536];
    for (;;) {
      const int got = SSL_read(tls_, buffer, sizeof buffer);
      if (got > 0) {
        received_.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      const int error = SSL_get_error(tls_, got);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return true;
      ended_ = true;
      return false;
    }
  }
  bool ReadToEnd() {
    return WaitUntil([&] { return !Drain() && ended_; });
  }
  // The socket's own end, seen without TLS: the server closed or reset it.
  bool PlainEnd() {
    return WaitUntil([&] {
      char byte = 0;
      const ssize_t got = recv(fd_, &byte, 1, 0);
      return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    });
  }
  const std::string& received() const { return received_; }
  // The end of input without a TLS close alert, as a peer that shuts its sending side.
  void EndInput() { shutdown(fd_, SHUT_WR); }
  // Leaves with a reset instead of the ordinary end.
  void Reset() {
    const linger abort{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  SSL_CTX* context_;
  SSL* tls_ = nullptr;
  std::string received_;
  bool ended_ = false;
};

// A listener on free ports, the TLS one with the server's certificate.
struct TlsListening {
  TlsListening() {
    const LoadedTls loaded = LoadTlsContext(Files().Certificate("server"), Files().Key("server"));
    EXPECT_EQ(loaded.problem, "");
    server.SetTls(loaded.context);
    server.SetPort(QStringLiteral("0"));
    server.SetTlsPort(QStringLiteral("0"));
    QObject::connect(&server, &TcpServer::accepted, [this](SocketId s) { accepted.push_back(s); });
    QObject::connect(&server, &TcpServer::inputEnded, [this](SocketId s) { ended.push_back(s); });
    QObject::connect(&server, &TcpServer::written, [this](SocketId s) { written.push_back(s); });
    QObject::connect(&server, &TcpServer::closed, [this](SocketId s) { closed.push_back(s); });
    QObject::connect(&server, &TcpServer::socketError,
                     [this](SocketId, int, const QString& text) { errors.push_back(text.toStdString()); });
    EXPECT_TRUE(server.Open()) << server.LastError().toStdString();
    port = server.ListeningPort();
    tlsPort = server.TlsListeningPort();
  }
  SocketId Accepted(std::size_t count) {
    EXPECT_TRUE(WaitUntil([&] { return accepted.size() == count; }));
    return accepted.size() == count ? accepted.back() : 0;
  }
  TcpServer server;
  quint16 port = 0;
  quint16 tlsPort = 0;
  std::vector<SocketId> accepted, ended, written, closed;
  std::vector<std::string> errors;
};

std::string Pattern(std::size_t from, std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((from + i) * 7 % 251);
  return bytes;
}

class TlsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Files().made()) << "openssl could not make the certificates"; }
};

TEST_F(TlsTest, TheTlsPortEncryptsBothWaysWithHalfCloseAndTheWrittenEvent) {
  TlsListening l;
  ASSERT_NE(l.tlsPort, 0);
  ASSERT_NE(l.tlsPort, l.port);
  Peer peer(l.tlsPort);
  ASSERT_TRUE(peer.valid());
  ASSERT_TRUE(peer.Handshake());
  const SocketId id = l.Accepted(1);
  EXPECT_TRUE(l.server.Encrypted(id));
  EXPECT_FALSE(l.server.StartTls(id));

  ASSERT_TRUE(peer.Write("hello\r\n"));
  ASSERT_TRUE(WaitUntil([&] { return l.server.BytesWaiting(id) == 7; }));
  char buffer[16];
  ASSERT_EQ(l.server.Read(id, buffer, sizeof buffer), 7u);
  EXPECT_EQ(std::string(buffer, 7), "hello\r\n");
  ASSERT_EQ(l.server.Send(id, "answer\r\n", 8), 8u);
  ASSERT_TRUE(WaitUntil([&] { return !l.written.empty() && l.server.BytesToWrite(id) == 0; }));
  ASSERT_TRUE(WaitUntil([&] { return peer.Drain() && peer.received() == "answer\r\n"; }));

  // The peer's end of input comes after its bytes; the reply still goes, then the close.
  ASSERT_TRUE(peer.Write("last\r\n"));
  peer.EndInput();
  ASSERT_TRUE(WaitUntil([&] { return l.ended.size() == 1; }));
  ASSERT_EQ(l.server.Read(id, buffer, sizeof buffer), 6u);
  ASSERT_EQ(l.server.Send(id, "bye\r\n", 5), 5u);
  l.server.CloseClient(id);
  ASSERT_TRUE(peer.ReadToEnd());
  EXPECT_EQ(peer.received(), "answer\r\nbye\r\n");
  EXPECT_TRUE(l.closed.empty());
  EXPECT_TRUE(WaitUntil([&] { return l.server.ConnectionCount() == 0; }));
  EXPECT_TRUE(l.errors.empty()) << l.errors.front();

  Peer plain(l.port);
  EXPECT_FALSE(l.server.Encrypted(l.Accepted(2)));
}

TEST_F(TlsTest, AStalledTlsReaderKeepsTheOutputBoundedAndLosesNothing) {
  TlsListening l;
  Peer peer(l.tlsPort);
  ASSERT_TRUE(peer.Handshake());
  const SocketId id = l.Accepted(1);
  constexpr std::size_t chunk = 300000;
  std::size_t total = 0;
  int nothingTaken = 0;
  bool partial = false;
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
  EXPECT_LE(l.server.BytesToWrite(id), TcpServer::SendBufferLimit);

  const std::size_t wanted = total + 4 * chunk;
  ASSERT_TRUE(WaitUntil([&] {
    peer.Drain();
    if (total < wanted) {
      const std::string bytes = Pattern(total, std::min(chunk, wanted - total));
      total += l.server.Send(id, bytes.data(), bytes.size());
    }
    return peer.received().size() >= wanted;
  }));
  EXPECT_EQ(peer.received().size(), wanted);
  EXPECT_TRUE(peer.received() == Pattern(0, wanted));

  // A reader that leaves while output waits is the close event, not the end of the process.
  Peer leaving(l.tlsPort);
  ASSERT_TRUE(leaving.Handshake());
  const SocketId leavingId = l.Accepted(2);
  const std::string bytes = Pattern(0, chunk);
  ASSERT_EQ(l.server.Send(leavingId, bytes.data(), bytes.size()), chunk);
  leaving.Reset();
  ASSERT_TRUE(WaitUntil([&] {
    l.server.Send(leavingId, bytes.data(), bytes.size());
    return !l.closed.empty();
  }));
  EXPECT_EQ(l.closed[0], leavingId);
}

// The read-ahead fills while the TLS layer still holds clear text: reading on gets all of it.
TEST_F(TlsTest, AFullReadAheadOverTlsLosesNothing) {
  TlsListening l;
  Peer peer(l.tlsPort);
  ASSERT_TRUE(peer.Handshake());
  const SocketId id = l.Accepted(1);
  const std::string sent = Pattern(0, 5 * TcpServer::ReadBufferLimit + 12345);
  ASSERT_TRUE(peer.Write(sent));
  ASSERT_TRUE(WaitUntil([&] { return l.server.BytesWaiting(id) == TcpServer::ReadBufferLimit; }));
  std::string read;
  ASSERT_TRUE(WaitUntil([&] {
    char buffer[7000];
    read.append(buffer, l.server.Read(id, buffer, sizeof buffer));
    return read.size() >= sent.size();
  }));
  EXPECT_TRUE(read == sent);
}

TEST_F(TlsTest, StartTlsBeginsAfterTheReplyAndDropsWhatWasPipelined) {
  TlsListening l;
  Peer peer(l.port);
  const SocketId id = l.Accepted(1);
  EXPECT_FALSE(l.server.Encrypted(id));
  peer.WritePlain("STARTTLS\r\nQUIT\r\n");
  ASSERT_TRUE(WaitUntil([&] { return l.server.BytesWaiting(id) == 16; }));
  char buffer[32];
  ASSERT_EQ(l.server.Read(id, buffer, 10), 10u);
  ASSERT_EQ(l.server.Send(id, "382 go\r\n", 8), 8u);
  ASSERT_TRUE(l.server.StartTls(id));
  EXPECT_TRUE(l.server.Encrypted(id));
  EXPECT_EQ(l.server.BytesWaiting(id), 0u);
  EXPECT_FALSE(l.server.StartTls(id));

  std::string line;
  ASSERT_TRUE(peer.ReadPlainLine(line));
  EXPECT_EQ(line, "382 go\r\n");
  ASSERT_TRUE(peer.Handshake());
  ASSERT_TRUE(peer.Write("LIST\r\n"));
  ASSERT_TRUE(WaitUntil([&] { return l.server.BytesWaiting(id) == 6; }));
  ASSERT_EQ(l.server.Read(id, buffer, sizeof buffer), 6u);
  EXPECT_EQ(std::string(buffer, 6), "LIST\r\n");
  ASSERT_EQ(l.server.Send(id, "215 list\r\n", 10), 10u);
  ASSERT_TRUE(WaitUntil([&] { return peer.Drain() && peer.received() == "215 list\r\n"; }));
}

TEST_F(TlsTest, AFailedHandshakeIsTheCloseAndAnUnfinishedOneEndsWithTheClose) {
  TlsListening l;
  Peer talker(l.tlsPort);
  const SocketId talkerId = l.Accepted(1);
  talker.WritePlain("GET / HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(WaitUntil([&] { return l.closed.size() == 1; }));
  EXPECT_EQ(l.closed[0], talkerId);
  ASSERT_TRUE(WaitUntil([&] { return !l.errors.empty(); }));
  EXPECT_TRUE(l.errors[0].starts_with("TLS handshake with 127.0.0.1 failed: ")) << l.errors[0];

  Peer silent(l.tlsPort);
  const SocketId silentId = l.Accepted(2);
  ASSERT_EQ(l.server.Send(silentId, "400 idle timeout\r\n", 18), 18u);
  l.server.CloseClient(silentId);
  EXPECT_TRUE(silent.PlainEnd());
  EXPECT_TRUE(WaitUntil([&] { return l.server.ConnectionCount() == 0; }));
  EXPECT_EQ(l.closed.size(), 1u);
}

// The service with the files in a settings file of its own.
struct TlsService {
  TlsService(const std::string& certificate, const std::string& key, const std::string& moreSettings = "") {
    const std::string settings = Files().Path("tls-settings.conf");
    std::ofstream(Files().Path("areas.bbs"));
    std::ofstream(settings) << "[config]\nPort=0\nTlsPort=0\nAreasBbsPath=" << Files().Path("areas.bbs")
                            << "\nTlsCertificate=" << certificate << "\nTlsKey=" << key << "\n"
                            << moreSettings;
    service = std::make_unique<NewsService>(SettingsLocation{settings});
    QObject::connect(service.get(), &NewsService::logLine,
                     [this](const QString& line) { log.push_back(line.toStdString()); });
    QObject::connect(service.get(), &NewsService::configurationProblem,
                     [this](const QString& text) { problems.push_back(text.toStdString()); });
    service->LoadConfiguration();
  }
  std::unique_ptr<NewsService> service;
  std::vector<std::string> log, problems;
};

TEST_F(TlsTest, TheServiceServesTlsOnlyWithACertificateAndKeyThatLoad) {
  const std::string certificate = Files().Certificate("server");
  const std::string key = Files().Key("server");
  const std::string missing = Files().Path("missing.key");
  struct Case {
    const char* name;
    std::string certificate, key, problem;
  };
  const std::vector<Case> cases = {
      {"a certificate for a key", certificate, certificate,
       "cannot load TLS key " + certificate + ": unsupported (No supported data to decode. Input type: PEM)"},
      {"a key for a certificate", key, key, "cannot load TLS certificate " + key +
                                                ": no start line (Expecting: TRUSTED CERTIFICATE)"},
      {"a missing key", certificate, missing, "cannot load TLS key " + missing + ": No such file or directory"},
      {"another certificate's key", certificate, Files().Key("other"),
       "cannot load TLS key " + Files().Key("other") + ": key values mismatch"},
      {"an encrypted key", certificate, Files().Path("encrypted.key"),
       "cannot load TLS key " + Files().Path("encrypted.key") + ": it is encrypted, and no passphrase can be given"},
      {"an encrypted key that an empty passphrase decrypts to valid padding", certificate, Files().Path("padded.key"),
       "cannot load TLS key " + Files().Path("padded.key") + ": it is encrypted, and no passphrase can be given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TlsService s(c.certificate, c.key);
    EXPECT_EQ(s.service->TlsProblem(), c.problem);
    EXPECT_EQ(s.problems, std::vector<std::string>{c.problem});
    EXPECT_FALSE(s.service->TlsReady());
    EXPECT_FALSE(s.service->Slots().shared.tlsReady);
    ASSERT_TRUE(s.service->Start());
    EXPECT_EQ(s.service->TlsListeningPort(), 0);
  }

  TlsService good(certificate, key);
  EXPECT_EQ(good.service->TlsProblem(), "");
  EXPECT_TRUE(good.problems.empty());
  EXPECT_TRUE(good.service->Slots().shared.tlsReady);
  ASSERT_TRUE(good.service->Start());
  ASSERT_NE(good.service->TlsListeningPort(), 0);
  EXPECT_EQ(good.log.back(), "start: port " + std::to_string(good.service->ListeningPort()) + ", TLS port " +
                                 std::to_string(good.service->TlsListeningPort()) + ", 0 areas");
  // Other files put in force are loaded at once; one of the two alone turns TLS off.
  SettingsRecord settings = good.service->Settings();
  settings.TlsKey.clear();
  good.service->ApplySettings(settings);
  EXPECT_FALSE(good.service->Slots().shared.tlsReady);
  EXPECT_EQ(good.log.back(), "warning: TLS is off: it needs both TlsCertificate and TlsKey");
}

// A silent start is closed after the first-command time on either port: before its handshake
// has ended, when nothing can be said, and after it with "400 idle timeout" in TLS. STARTTLS
// starts the time afresh. A reader that sent its command in time stays.
TEST_F(TlsTest, SilentStartsAreClosedAfterTheFirstCommandTime) {
  TlsService s(Files().Certificate("server"), Files().Key("server"),
               "FirstCommandTimeout=2\nConnectionsPerAddress=0\n");
  ASSERT_TRUE(s.service->Start());
  struct Case {
    const char* name;
    bool tlsPort;
    bool startTls;
    bool handshake;
    std::unique_ptr<Peer> peer;
  };
  Case cases[] = {
      {"plain", false, false, false, nullptr},
      {"STARTTLS, no handshake", false, true, false, nullptr},
      {"STARTTLS, then silent", false, true, true, nullptr},
      {"TLS port, no handshake", true, false, false, nullptr},
      {"TLS port, then silent", true, false, true, nullptr},
  };
  const auto connect = [&](bool tlsPort) {
    return std::make_unique<Peer>(tlsPort ? s.service->TlsListeningPort() : s.service->ListeningPort());
  };
  // Each peer goes as far as its case says at once, well within its time.
  std::string line;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.peer = connect(c.tlsPort);
    ASSERT_TRUE(c.peer->valid());
    if (!c.tlsPort) {
      ASSERT_TRUE(c.peer->ReadPlainLine(line));
    }
    if (c.startTls) {
      c.peer->WritePlain("STARTTLS\r\n");
      ASSERT_TRUE(c.peer->ReadPlainLine(line));
      EXPECT_EQ(line, "382 continue with TLS negotiation\r\n");
    }
    if (c.handshake) {
      ASSERT_TRUE(c.peer->Handshake());
    }
  }
  Peer reader(s.service->TlsListeningPort());
  ASSERT_TRUE(reader.Handshake());
  ASSERT_TRUE(reader.Write("DATE\r\n"));
  ASSERT_TRUE(WaitUntil([&] { return reader.Drain() && reader.received().find("\r\n111 ") != std::string::npos; }))
      << reader.received();

  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.handshake && !c.startTls && !c.tlsPort) {
      ASSERT_TRUE(c.peer->ReadPlainLine(line));
      EXPECT_EQ(line, "400 idle timeout\r\n");
      EXPECT_TRUE(c.peer->PlainEnd());
    } else if (!c.handshake) {
      EXPECT_TRUE(c.peer->PlainEnd());
    } else {
      ASSERT_TRUE(c.peer->ReadToEnd());
      EXPECT_TRUE(c.peer->received().ends_with("400 idle timeout\r\n")) << c.peer->received();
      EXPECT_EQ(c.peer->received().starts_with("20"), c.tlsPort) << c.peer->received();
    }
  }
  EXPECT_EQ(std::count_if(s.log.begin(), s.log.end(),
                          [](const std::string& entry) { return entry.ends_with(": first command timeout"); }),
            5);
  ASSERT_TRUE(reader.Write("DATE\r\n"));
  ASSERT_TRUE(WaitUntil([&] {
    return reader.Drain() && std::count(reader.received().begin(), reader.received().end(), '\n') == 3;
  }));
}

}  // namespace
}  // namespace drav

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

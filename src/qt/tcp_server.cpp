// The TCP listener and its client connections: non-blocking sockets watched by the event
// loop's notifiers, with end of input, written and close events, reads, sends and look-ups.
#include "qt/tcp_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace drav {

QString AddressText(const QHostAddress& address) {
  if (address.isNull()) return {};
  bool isIPv4 = false;
  const quint32 ipv4 = address.toIPv4Address(&isIPv4);
  if (isIPv4) return QHostAddress(ipv4).toString();
  return address.toString();
}

int ResolvePort(const QString& port) {
  if (port.isEmpty()) return -1;
  bool isNumber = false;
  const uint number = port.toUInt(&isNumber, 10);
  if (isNumber) return number <= 65535 ? static_cast<int>(number) : -1;
  const QByteArray name = port.toLatin1();
  const servent* service = getservbyname(name.constData(), "tcp");
  if (service == nullptr) return -1;
  return ntohs(static_cast<uint16_t>(service->s_port));
}

// The listening socket: Qt accepts, and hands each new descriptor over without making a
// socket object of its own for it.
class TcpServer::DescriptorListener : public QTcpServer {
 public:
  explicit DescriptorListener(std::function<void(int)> adopt) : adopt_(std::move(adopt)) {}

 protected:
  void incomingConnection(qintptr descriptor) override { adopt_(static_cast<int>(descriptor)); }

 private:
  std::function<void(int)> adopt_;
};

// One client connection: its descriptor and notifiers, the bytes read ahead and not yet
// read by the service, and the bytes taken to send and not yet written.
struct TcpServer::Connection {
  int descriptor = -1;
  QSocketNotifier* readNotifier = nullptr;
  QSocketNotifier* writeNotifier = nullptr;
  std::string input;
  std::size_t inputStart = 0;  // input before it has been read
  std::string output;
  std::size_t outputStart = 0;  // output before it has been written
  std::string address;          // the peer's address in text form
  std::string hostName;         // forward-confirmed name, or the address
  bool announced = false;       // the accept event has been raised
  bool inputEnded = false;      // the peer's end of input has been read
  bool closing = false;         // closed by the service: no more events, delivery goes on

  std::size_t Unread() const { return input.size() - inputStart; }
  std::size_t Unwritten() const { return output.size() - outputStart; }
};

namespace {

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// The peer's end of the connection went away: an ordinary end, not an error to report.
bool PeerGone(int error) { return error == ECONNRESET || error == EPIPE || error == ENOTCONN; }

QHostAddress PeerOf(int descriptor) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
  return QHostAddress(reinterpret_cast<const sockaddr*>(&peer));
}

}  // namespace

TcpServer::TcpServer(QObject* parent)
    : QObject(parent), listener_(std::make_unique<DescriptorListener>([this](int descriptor) { Adopt(descriptor); })) {
  lookup_ = [this](const QString& query, std::function<void(const QHostInfo&)> done) {
    QHostInfo::lookupHost(query, this, [done = std::move(done)](const QHostInfo& info) { done(info); });
  };
  connect(listener_.get(), &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
    ReportError(0, error, listener_->errorString());
  });
}

TcpServer::~TcpServer() {
  for (auto& entry : connections_) ::close(entry.second->descriptor);
}

void TcpServer::SetPort(const QString& port) { port_ = port; }

QString TcpServer::Port() const { return port_; }

quint16 TcpServer::ListeningPort() const { return listener_->isListening() ? listener_->serverPort() : 0; }

bool TcpServer::IsListening() const { return listener_->isListening(); }

QString TcpServer::LastError() const { return lastError_; }

std::size_t TcpServer::ConnectionCount() const {
  return static_cast<std::size_t>(std::count_if(connections_.begin(), connections_.end(),
                                                [](const auto& entry) { return !entry.second->closing; }));
}

void TcpServer::SetHostLookup(HostLookup lookup) { lookup_ = std::move(lookup); }

void TcpServer::ServePassedSocket(int descriptor) { passedSocket_ = descriptor; }

bool TcpServer::OpenPassedSocket() {
  const int copy = fcntl(passedSocket_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0 || !listener_->setSocketDescriptor(copy)) {
    lastError_ = QStringLiteral("Cannot listen on the passed socket %1: %2")
                     .arg(passedSocket_)
                     .arg(copy < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : listener_->errorString());
    if (copy >= 0) ::close(copy);
    emit socketError(0, -1, lastError_);
    return false;
  }
  lastError_.clear();
  return true;
}

bool TcpServer::Open() {
  if (listener_->isListening()) return true;
  if (passedSocket_ >= 0) return OpenPassedSocket();
  const int port = ResolvePort(port_);
  if (port < 0) {
    lastError_ = QStringLiteral("Cannot listen on port \"%1\": it is neither a port number "
                                "nor a known service name")
                     .arg(port_);
    emit socketError(0, -1, lastError_);
    return false;
  }
  if (!listener_->listen(QHostAddress::Any, static_cast<quint16>(port))) {
    lastError_ = QStringLiteral("Cannot listen on port %1: %2").arg(port_, listener_->errorString());
    emit socketError(0, listener_->serverError(), lastError_);
    return false;
  }
  lastError_.clear();
  return true;
}

void TcpServer::Close() {
  if (!listener_->isListening()) return;
  listener_->close();
  std::vector<SocketId> open;
  for (const auto& entry : connections_) {
    if (!entry.second->closing) open.push_back(entry.first);
  }
  for (SocketId id : open) CloseClient(id);
}

// A new connection: non-blocking, without delay for small writes, its input watched at once
// (bytes that come during the look-ups wait in the read-ahead), then the look-ups.
void TcpServer::Adopt(int descriptor) {
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
  fcntl(descriptor, F_SETFD, fcntl(descriptor, F_GETFD) | FD_CLOEXEC);
  const int on = 1;
  ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const SocketId id = nextId_++;
  auto connection = std::make_unique<Connection>();
  connection->descriptor = descriptor;
  connection->address = AddressText(PeerOf(descriptor)).toStdString();
  connection->readNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
  connection->writeNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Write, this);
  connection->writeNotifier->setEnabled(false);
  connect(connection->readNotifier, &QSocketNotifier::activated, this, [this, id] { ReadReady(id); });
  connect(connection->writeNotifier, &QSocketNotifier::activated, this, [this, id] { WriteReady(id); });
  connections_[id] = std::move(connection);
  LookUpPeer(id);
}

// The reverse name of the peer, then a forward look-up of that name: the name counts only
// when it leads back to the peer's own address.
void TcpServer::LookUpPeer(SocketId id) {
  const QString address = QString::fromStdString(Find(id)->address);
  if (address.isEmpty()) {
    Announce(id, {});
    return;
  }
  lookup_(address, [this, id, address](const QHostInfo& info) {
    if (Find(id) == nullptr) return;
    const QString name = info.error() == QHostInfo::NoError ? info.hostName() : QString();
    if (name.isEmpty() || !QHostAddress(name).isNull()) {
      Announce(id, address.toStdString());
      return;
    }
    ConfirmName(id, name);
  });
}

void TcpServer::ConfirmName(SocketId id, const QString& name) {
  lookup_(name, [this, id, name](const QHostInfo& info) {
    Connection* connection = Find(id);
    if (connection == nullptr) return;
    const QString address = QString::fromStdString(connection->address);
    const QList<QHostAddress> addresses =
        info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>();
    const bool confirmed = std::any_of(addresses.begin(), addresses.end(),
                                       [&](const QHostAddress& a) { return AddressText(a) == address; });
    Announce(id, (confirmed ? name : address).toStdString());
  });
}

// Raises the accept event, then the events held back during the look-ups.
void TcpServer::Announce(SocketId id, const std::string& hostName) {
  Connection* connection = Find(id);
  connection->hostName = hostName;
  connection->announced = true;
  emit accepted(id);
  connection = Find(id);
  if (connection != nullptr && connection->Unread() > 0) emit dataArrived(id);
  connection = Find(id);
  if (connection != nullptr && connection->inputEnded) emit inputEnded(id);
}

// Reads what the system holds, up to the read-ahead bound; the end of input and a broken
// connection are noted. A closing connection's input is read and dropped until its end.
void TcpServer::ReadReady(SocketId id) {
  Connection* connection = FindAny(id);
  if (connection == nullptr) return;
  char buffer[16 * 1024];
  bool arrived = false;
  while (!connection->inputEnded) {
    if (connection->inputStart > 0 && connection->inputStart == connection->input.size()) {
      connection->input.clear();
      connection->inputStart = 0;
    }
    const std::size_t room = connection->closing ? sizeof buffer : ReadBufferLimit - connection->Unread();
    if (room == 0) break;
    const ssize_t got = ::recv(connection->descriptor, buffer, std::min(room, sizeof buffer), 0);
    if (got > 0) {
      if (!connection->closing) connection->input.append(buffer, static_cast<std::size_t>(got));
      arrived = true;
    } else if (got == 0) {
      connection->inputEnded = true;
    } else if (errno == EINTR) {
      continue;
    } else if (WouldBlock(errno)) {
      break;
    } else {
      return Break(id, errno);
    }
  }
  const bool ended = connection->inputEnded;
  // Full read-ahead: the rest waits in the system until the service reads.
  connection->readNotifier->setEnabled(!ended && (connection->closing || connection->Unread() < ReadBufferLimit));
  if (connection->closing) {
    if (ended && connection->Unwritten() == 0) Free(id);
    return;
  }
  if (!connection->announced) return;
  if (arrived) emit dataArrived(id);
  if (ended && Find(id) != nullptr) emit inputEnded(id);
}

// Writes what waits as far as the system takes it; a closing connection that has written
// all shuts its sending side.
void TcpServer::WriteReady(SocketId id) {
  Connection* connection = FindAny(id);
  if (connection == nullptr) return;
  bool wrote = false;
  while (connection->Unwritten() > 0) {
    const ssize_t put = ::send(connection->descriptor, connection->output.data() + connection->outputStart,
                               connection->Unwritten(), MSG_NOSIGNAL);
    if (put >= 0) {
      connection->outputStart += static_cast<std::size_t>(put);
      wrote = true;
    } else if (errno == EINTR) {
      continue;
    } else if (WouldBlock(errno)) {
      break;
    } else {
      return Break(id, errno);
    }
  }
  if (connection->Unwritten() == 0) {
    connection->output.clear();
    connection->outputStart = 0;
    connection->writeNotifier->setEnabled(false);
    if (connection->closing) return FinishWriting(id);
  } else if (connection->outputStart >= SendBufferLimit / 2) {
    connection->output.erase(0, connection->outputStart);
    connection->outputStart = 0;
  }
  if (wrote && !connection->closing && connection->announced) emit written(id);
}

// Closes gracefully: what waits is written first, then the sending side is shut and the
// peer's remaining input is read to its end, so that no reset can destroy what was sent.
// The linger time bounds all of it.
void TcpServer::BeginClose(Connection& connection) {
  connection.closing = true;
  connection.input.clear();
  connection.inputStart = 0;
  if (!connection.inputEnded) connection.readNotifier->setEnabled(true);
}

void TcpServer::FinishWriting(SocketId id) {
  Connection* connection = FindAny(id);
  ::shutdown(connection->descriptor, SHUT_WR);
  if (connection->inputEnded) Free(id);
}

// The connection broke: a served one raises its close event, and errors other than the
// peer's leaving are reported.
void TcpServer::Break(SocketId id, int error) {
  Connection* connection = FindAny(id);
  const bool announce = connection->announced && !connection->closing;
  Free(id);
  if (!announce) return;
  if (!PeerGone(error)) ReportError(id, error, QString::fromLocal8Bit(std::strerror(error)));
  emit closed(id);
}

// The notifiers may be on the stack of the running handler: they are deleted once control
// is back in the event loop.
void TcpServer::Free(SocketId id) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  Connection& connection = *found->second;
  for (QSocketNotifier* notifier : {connection.readNotifier, connection.writeNotifier}) {
    notifier->setEnabled(false);
    notifier->deleteLater();
  }
  ::close(connection.descriptor);
  connections_.erase(found);
}

TcpServer::Connection* TcpServer::FindAny(SocketId id) {
  const auto found = connections_.find(id);
  return found == connections_.end() ? nullptr : found->second.get();
}

TcpServer::Connection* TcpServer::Find(SocketId id) {
  Connection* connection = FindAny(id);
  return connection == nullptr || connection->closing ? nullptr : connection;
}

// Errors are raised later, so no event runs inside the call that met them.
void TcpServer::ReportError(SocketId id, int code, const QString& text) {
  QMetaObject::invokeMethod(
      this, [this, id, code, text] { emit socketError(id, code, text); }, Qt::QueuedConnection);
}

std::size_t TcpServer::Read(SocketId socket, char* buffer, std::size_t count) {
  Connection* connection = Find(socket);
  if (connection == nullptr) return 0;
  const std::size_t n = std::min(count, connection->Unread());
  std::memcpy(buffer, connection->input.data() + connection->inputStart, n);
  connection->inputStart += n;
  if (connection->inputStart >= ReadBufferLimit) {
    connection->input.erase(0, connection->inputStart);
    connection->inputStart = 0;
  }
  if (!connection->inputEnded && connection->Unread() < ReadBufferLimit) connection->readNotifier->setEnabled(true);
  return n;
}

std::size_t TcpServer::BytesWaiting(SocketId socket) {
  Connection* connection = Find(socket);
  return connection == nullptr ? 0 : connection->Unread();
}

std::size_t TcpServer::Send(SocketId socket, const char* data, std::size_t count) {
  Connection* connection = Find(socket);
  if (connection == nullptr) return 0;
  const std::size_t waiting = connection->Unwritten();
  const std::size_t take = waiting >= SendBufferLimit ? 0 : std::min(count, SendBufferLimit - waiting);
  if (take == 0) return 0;
  connection->output.append(data, take);
  connection->writeNotifier->setEnabled(true);
  return take;
}

std::size_t TcpServer::BytesToWrite(SocketId socket) {
  Connection* connection = Find(socket);
  return connection == nullptr ? 0 : connection->Unwritten();
}

void TcpServer::CloseClient(SocketId socket) {
  Connection* connection = Find(socket);
  if (connection == nullptr) return;
  BeginClose(*connection);
  QTimer::singleShot(CloseLingerMs, this, [this, socket] { Free(socket); });
  if (connection->Unwritten() == 0) FinishWriting(socket);
}

std::string TcpServer::PeerAddress(SocketId socket) {
  Connection* connection = Find(socket);
  return connection == nullptr ? std::string() : connection->address;
}

std::string TcpServer::PeerHostName(SocketId socket) {
  Connection* connection = Find(socket);
  return connection == nullptr ? std::string() : connection->hostName;
}

bool TcpServer::Encrypted(SocketId) { return false; }

bool TcpServer::StartTls(SocketId) { return false; }

void TcpServer::RunLater(int milliseconds, std::function<void()> action) {
  QTimer::singleShot(milliseconds, this, std::move(action));
}

std::int64_t TcpServer::MonotonicMs() {
  const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
}

}  // namespace drav

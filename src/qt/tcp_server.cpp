// The TCP listener and its client connections on QtNetwork: accept, data, close and error
// events on the one thread, and the reads, sends, closes and peer look-ups the service needs.
#include "qt/tcp_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cerrno>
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

// Marks the time while one of this object's handlers runs for a Qt event: sockets that
// end meanwhile are freed only when the outermost one returns.
class TcpServer::EventScope {
 public:
  explicit EventScope(TcpServer& server) : server_(server) { ++server_.eventDepth_; }
  ~EventScope() {
    if (--server_.eventDepth_ == 0) server_.FreeEnded();
  }
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;

 private:
  TcpServer& server_;
};

TcpServer::TcpServer(QObject* parent) : QObject(parent), listener_(this) {
  lookup_ = [this](const QString& query, std::function<void(const QHostInfo&)> done) {
    QHostInfo::lookupHost(query, this, [this, done = std::move(done)](const QHostInfo& info) {
      EventScope scope(*this);
      done(info);
    });
  };
  connect(&listener_, &QTcpServer::newConnection, this, [this] {
    EventScope scope(*this);
    AcceptPending();
  });
  connect(&listener_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError error) {
    ReportError(0, error, listener_.errorString());
  });
}

TcpServer::~TcpServer() {
  // The sockets outlive this object's members while the listener deletes them: they must
  // not reach back into it.
  for (QTcpSocket* socket : listener_.findChildren<QTcpSocket*>()) socket->disconnect(this);
}

void TcpServer::SetPort(const QString& port) { port_ = port; }

QString TcpServer::Port() const { return port_; }

quint16 TcpServer::ListeningPort() const {
  return listener_.isListening() ? listener_.serverPort() : 0;
}

bool TcpServer::IsListening() const { return listener_.isListening(); }

QString TcpServer::LastError() const { return lastError_; }

std::size_t TcpServer::ConnectionCount() const { return connections_.size(); }

void TcpServer::SetHostLookup(HostLookup lookup) { lookup_ = std::move(lookup); }

void TcpServer::ServePassedSocket(int descriptor) { passedSocket_ = descriptor; }

bool TcpServer::OpenPassedSocket() {
  const int copy = fcntl(passedSocket_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0 || !listener_.setSocketDescriptor(copy)) {
    lastError_ = QStringLiteral("Cannot listen on the passed socket %1: %2")
                     .arg(passedSocket_)
                     .arg(copy < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : listener_.errorString());
    if (copy >= 0) ::close(copy);
    emit socketError(0, -1, lastError_);
    return false;
  }
  lastError_.clear();
  return true;
}

bool TcpServer::Open() {
  if (listener_.isListening()) return true;
  if (passedSocket_ >= 0) return OpenPassedSocket();
  const int port = ResolvePort(port_);
  if (port < 0) {
    lastError_ = QStringLiteral("Cannot listen on port \"%1\": it is neither a port number "
                                "nor a known service name")
                     .arg(port_);
    emit socketError(0, -1, lastError_);
    return false;
  }
  if (!listener_.listen(QHostAddress::Any, static_cast<quint16>(port))) {
    lastError_ = QStringLiteral("Cannot listen on port %1: %2").arg(port_, listener_.errorString());
    emit socketError(0, listener_.serverError(), lastError_);
    return false;
  }
  lastError_.clear();
  return true;
}

void TcpServer::Close() {
  if (!listener_.isListening()) return;
  listener_.close();
  std::map<SocketId, Connection> ending;
  ending.swap(connections_);
  for (auto& entry : ending) EndConnection(entry.second.socket);
  if (eventDepth_ == 0) FreeEnded();
}

void TcpServer::AcceptPending() {
  while (QTcpSocket* socket = listener_.nextPendingConnection()) {
    const SocketId id = nextId_++;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setReadBufferSize(ReadBufferLimit);
    Connection& connection = connections_[id];
    connection.socket = socket;
    connection.address = AddressText(socket->peerAddress()).toStdString();
    connect(socket, &QTcpSocket::readyRead, this, [this, id] {
      EventScope scope(*this);
      RaiseData(id);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, id] {
      EventScope scope(*this);
      ConnectionClosed(id);
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, id](QAbstractSocket::SocketError error) {
      EventScope scope(*this);
      ConnectionFailed(id, error);
    });
    LookUpPeer(id);
  }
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

void TcpServer::Announce(SocketId id, const std::string& hostName) {
  Connection* connection = Find(id);
  connection->hostName = hostName;
  connection->announced = true;
  emit accepted(id);
  // Bytes that came while the look-ups ran were held back until the accept.
  connection = Find(id);
  if (connection != nullptr && connection->socket->bytesAvailable() > 0) PostDataEvent(id);
}

// Raises the data event, never inside a data event of the same connection. When the running
// one ends after a read, or another came meanwhile, it is raised again if bytes still wait.
void TcpServer::RaiseData(SocketId id) {
  Connection* connection = Find(id);
  if (connection == nullptr || !connection->announced) return;
  if (connection->inDataEvent) {
    connection->dataAgain = true;
    return;
  }
  connection->inDataEvent = true;
  connection->readInEvent = false;
  emit dataArrived(id);
  connection = Find(id);
  if (connection == nullptr) return;
  connection->inDataEvent = false;
  // Bytes that came while the handler ran raise no event of their own.
  const bool again = connection->dataAgain || connection->readInEvent;
  connection->dataAgain = false;
  if (again && connection->socket->bytesAvailable() > 0) PostDataEvent(id);
}

void TcpServer::PostDataEvent(SocketId id) {
  Connection* connection = Find(id);
  if (connection->dataEventPosted) return;
  connection->dataEventPosted = true;
  QMetaObject::invokeMethod(
      this,
      [this, id] {
        EventScope scope(*this);
        Connection* posted = Find(id);
        if (posted == nullptr) return;
        posted->dataEventPosted = false;
        if (posted->socket->bytesAvailable() > 0) RaiseData(id);
      },
      Qt::QueuedConnection);
}

void TcpServer::ConnectionClosed(SocketId id) {
  Connection* connection = Find(id);
  if (connection == nullptr) return;
  const bool announced = connection->announced;
  QTcpSocket* socket = connection->socket;
  connections_.erase(id);
  socket->disconnect(this);
  ended_.push_back(socket);
  // A peer that leaves before its look-ups end was never announced, so it is never closed.
  if (announced) emit closed(id);
}

void TcpServer::ConnectionFailed(SocketId id, QAbstractSocket::SocketError error) {
  // The peer closing is the ordinary end of a connection: the close event tells it.
  if (error == QAbstractSocket::RemoteHostClosedError) return;
  Connection* connection = Find(id);
  if (connection == nullptr || !connection->announced) return;
  ReportError(id, error, connection->socket->errorString());
}

// Closes gracefully: what is still waiting goes out first, within the linger time. The
// object is freed once it is closed and no handler runs.
void TcpServer::EndConnection(QTcpSocket* socket) {
  if (socket == nullptr) return;
  socket->disconnect(this);
  if (socket->state() == QAbstractSocket::UnconnectedState) {
    ended_.push_back(socket);
    return;
  }
  connect(socket, &QAbstractSocket::disconnected, this, [this, socket] {
    EventScope scope(*this);
    ended_.push_back(socket);
  });
  QTimer::singleShot(CloseLingerMs, socket, [socket] { socket->abort(); });
  socket->disconnectFromHost();
}

// A socket object is never freed while one of its own signals may still be on the stack:
// only here, when no handler of this object runs, is its deletion posted, so it happens
// once control is back below the event that ended it.
void TcpServer::FreeEnded() {
  std::vector<QPointer<QTcpSocket>> ended;
  ended.swap(ended_);
  for (const QPointer<QTcpSocket>& socket : ended) {
    if (socket) socket->deleteLater();
  }
}

TcpServer::Connection* TcpServer::Find(SocketId id) {
  const auto found = connections_.find(id);
  return found == connections_.end() ? nullptr : &found->second;
}

// Errors of reads and sends are raised later, so no event runs inside one of those calls.
void TcpServer::ReportError(SocketId id, int code, const QString& text) {
  QMetaObject::invokeMethod(
      this, [this, id, code, text] { emit socketError(id, code, text); }, Qt::QueuedConnection);
}

std::size_t TcpServer::Read(SocketId socket, char* buffer, std::size_t count) {
  Connection* connection = Find(socket);
  if (connection == nullptr || count == 0) return 0;
  const qint64 got = connection->socket->read(buffer, static_cast<qint64>(count));
  if (got < 0) {
    ReportError(socket, connection->socket->error(), connection->socket->errorString());
    return 0;
  }
  connection->readInEvent = true;
  if (connection->socket->bytesAvailable() > 0) PostDataEvent(socket);
  return static_cast<std::size_t>(got);
}

std::size_t TcpServer::BytesWaiting(SocketId socket) {
  Connection* connection = Find(socket);
  return connection == nullptr ? 0 : static_cast<std::size_t>(connection->socket->bytesAvailable());
}

std::size_t TcpServer::Send(SocketId socket, const char* data, std::size_t count) {
  Connection* connection = Find(socket);
  if (connection == nullptr || connection->socket->state() != QAbstractSocket::ConnectedState) return 0;
  const qint64 room = SendBufferLimit - connection->socket->bytesToWrite();
  if (room <= 0 || count == 0) return 0;
  const qint64 take = std::min(room, static_cast<qint64>(count));
  const qint64 taken = connection->socket->write(data, take);
  if (taken < 0) {
    ReportError(socket, connection->socket->error(), connection->socket->errorString());
    return 0;
  }
  return static_cast<std::size_t>(taken);
}

void TcpServer::CloseClient(SocketId socket) {
  Connection* connection = Find(socket);
  if (connection == nullptr) return;
  QTcpSocket* ending = connection->socket;
  connections_.erase(socket);
  EndConnection(ending);
  if (eventDepth_ == 0) FreeEnded();
}

std::string TcpServer::PeerAddress(SocketId socket) {
  Connection* connection = Find(socket);
  return connection == nullptr ? std::string() : connection->address;
}

std::string TcpServer::PeerHostName(SocketId socket) {
  Connection* connection = Find(socket);
  return connection == nullptr ? std::string() : connection->hostName;
}

void TcpServer::LetEventsRun(bool waitForMore) {
  if (!waitForMore && sinceEventsRan_.isValid() && sinceEventsRan_.nsecsElapsed() < YieldIntervalNs) return;
  QCoreApplication::processEvents(waitForMore ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents
                                              : QEventLoop::AllEvents);
  sinceEventsRan_.start();
}

void TcpServer::RunLater(int milliseconds, std::function<void()> action) {
  QTimer::singleShot(milliseconds, this, std::move(action));
}

}  // namespace drav

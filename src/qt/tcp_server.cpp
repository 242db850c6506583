// The TCP listeners and their client connections: non-blocking sockets watched by the event
// loop's notifiers, their bytes moved through a plain or a TLS channel by the same loops, with
// end of input, written and close events, reads, sends and look-ups.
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

#include "qt/socket_channel.h"
#include "qt/tls_channel.h"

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

// One client connection: its descriptor, channel and notifiers, the bytes read ahead and not
// yet read by the service, and the bytes taken to send and not yet written; on TLS, both are
// the clear text, and the TLS layer's wishes steer the notifiers.
struct TcpServer::Connection {
  int descriptor = -1;
  QSocketNotifier* readNotifier = nullptr;
  QSocketNotifier* writeNotifier = nullptr;
  QTimer* linger = nullptr;  // after a close: how long delivery may go on
  std::string input;
  std::size_t inputStart = 0;  // input before it has been read
  std::string output;
  std::size_t outputStart = 0;  // output before it has been written
  std::string address;          // the peer's address in text form
  std::string hostName;         // forward-confirmed name, or the address
  bool announced = false;       // the accept event has been raised
  bool inputEnded = false;      // the peer's end of input has been read
  bool closing = false;         // closed by the service: no more events, delivery goes on

  // The socket's own bytes; the TLS layer from the TLS port's accept or STARTTLS on, until
  // its close alert has gone.
  std::unique_ptr<SocketChannel> channel;
  bool tlsAfterOutput = false;       // STARTTLS: TLS begins once the output has been written
  bool handshakeDone = true;         // the channel's opening has ended
  bool handshakeWantsWrite = false;  // the handshake waits for room to send (else for bytes)
  bool readWantsWrite = false;       // a TLS read waits for room to send
  bool writeWantsRead = false;       // a TLS write waits for bytes from the peer
  bool closeAlertWaits = false;      // closing: the TLS close alert waits for room to send
  bool readQueued = false;           // a read of what the TLS layer holds is queued

  std::size_t Unread() const { return input.size() - inputStart; }
  std::size_t Unwritten() const { return output.size() - outputStart; }
};

namespace {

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
    : QObject(parent),
      listener_(std::make_unique<DescriptorListener>([this](int descriptor) { Adopt(descriptor, false); })),
      tlsListener_(std::make_unique<DescriptorListener>([this](int descriptor) { Adopt(descriptor, true); })) {
  lookup_ = [this](const QString& query, std::function<void(const QHostInfo&)> done) {
    QHostInfo::lookupHost(query, this, [done = std::move(done)](const QHostInfo& info) { done(info); });
  };
  // A failed accept (no descriptor left, most often) pauses the listener for good; it is
  // resumed after a while, when connections that ended may have freed descriptors.
  for (DescriptorListener* listener : {listener_.get(), tlsListener_.get()}) {
    listener->setListenBacklogSize(ListenBacklog);
    connect(listener, &QTcpServer::acceptError, this, [this, listener](QAbstractSocket::SocketError error) {
      ReportError(0, error, listener->errorString());
      QTimer::singleShot(AcceptRetryMs, listener, [listener] {
        if (listener->isListening()) listener->resumeAccepting();
      });
    });
  }
}

TcpServer::~TcpServer() {
  for (auto& entry : connections_) {
    entry.second->channel.reset();
    ::close(entry.second->descriptor);
  }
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

void TcpServer::SetTls(TlsContext context) { tls_ = std::move(context); }

bool TcpServer::TlsReady() const { return tls_ != nullptr; }

void TcpServer::SetTlsPort(const QString& port) { tlsPort_ = port; }

quint16 TcpServer::TlsListeningPort() const {
  return tlsListener_->isListening() ? tlsListener_->serverPort() : 0;
}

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

namespace {

// Listens on every address of the port; the failure's text names the port and the reason.
bool ListenOn(QTcpServer& listener, const QString& port, QString& error) {
  const int number = ResolvePort(port);
  if (number < 0) {
    error = QStringLiteral("Cannot listen on port \"%1\": it is neither a port number "
                           "nor a known service name")
                .arg(port);
    return false;
  }
  if (!listener.listen(QHostAddress::Any, static_cast<quint16>(number))) {
    error = QStringLiteral("Cannot listen on port %1: %2").arg(port, listener.errorString());
    return false;
  }
  return true;
}

}  // namespace

bool TcpServer::Open() {
  if (listener_->isListening()) return true;
  if (passedSocket_ >= 0) {
    if (!OpenPassedSocket()) return false;
  } else if (!ListenOn(*listener_, port_, lastError_)) {
    emit socketError(0, listener_->serverError(), lastError_);
    return false;
  }
  if (!OpenTlsPort()) {
    listener_->close();
    emit socketError(0, tlsListener_->serverError(), lastError_);
    return false;
  }
  lastError_.clear();
  return true;
}

bool TcpServer::OpenTlsPort() {
  if (!tls_ || tlsPort_.isEmpty()) return true;
  QString error;
  if (ListenOn(*tlsListener_, tlsPort_, error)) return true;
  lastError_ = QStringLiteral("TLS: ") + error;
  return false;
}

void TcpServer::Close() {
  if (!listener_->isListening()) return;
  listener_->close();
  tlsListener_->close();
  std::vector<SocketId> open;
  for (const auto& entry : connections_) {
    if (!entry.second->closing) open.push_back(entry.first);
  }
  for (SocketId id : open) CloseClient(id);
}

// A new connection: non-blocking, without delay for small writes, its input watched at once
// (bytes that come during the look-ups wait in the read-ahead; on the TLS port the handshake
// runs meanwhile), then the look-ups.
void TcpServer::Adopt(int descriptor, bool tls) {
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
  fcntl(descriptor, F_SETFD, fcntl(descriptor, F_GETFD) | FD_CLOEXEC);
  const int on = 1;
  ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const SocketId id = nextId_++;
  auto connection = std::make_unique<Connection>();
  connection->descriptor = descriptor;
  connection->channel = OpenPlainChannel(descriptor);
  connection->address = AddressText(PeerOf(descriptor)).toStdString();
  connection->readNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
  connection->writeNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Write, this);
  connection->writeNotifier->setEnabled(false);
  connect(connection->readNotifier, &QSocketNotifier::activated, this, [this, id] { ReadReady(id); });
  connect(connection->writeNotifier, &QSocketNotifier::activated, this, [this, id] { WriteReady(id); });
  connections_[id] = std::move(connection);
  if (tls) BeginHandshake(id);
  if (Find(id) != nullptr) LookUpPeer(id);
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

// Which notifiers the connection needs: the socket is watched for what its next step
// waits for, and never for readiness that nothing would act on (the notifiers report it
// for as long as it lasts).
void TcpServer::Rearm(Connection& connection) {
  bool read = !connection.inputEnded && (connection.closing || connection.Unread() < ReadBufferLimit);
  bool write = connection.Unwritten() > 0;
  if (connection.tlsAfterOutput) {
    // The peer's next bytes are its handshake: they stay in the system until it begins.
    read = false;
    write = true;
  } else if (!connection.handshakeDone) {
    read = !connection.inputEnded && !connection.handshakeWantsWrite;
    write = connection.handshakeWantsWrite;
  } else {
    read = (read || connection.writeWantsRead) && !connection.readWantsWrite;
    write = connection.readWantsWrite || connection.closeAlertWaits || (write && !connection.writeWantsRead);
  }
  connection.readNotifier->setEnabled(read);
  connection.writeNotifier->setEnabled(write);
}

// Reads what the channel holds into the read-ahead, up to its bound; the end of input and a
// broken connection are noted. A closing connection's input is read and dropped until its
// end. A TLS write that waited for the peer's bytes goes first.
void TcpServer::ReadReady(SocketId id) {
  Connection* connection = FindAny(id);
  if (connection == nullptr) return;
  connection->readQueued = false;
  if (!connection->handshakeDone) return Handshake(id);
  if (connection->writeWantsRead) {
    connection->writeWantsRead = false;
    const SocketChannel* channel = connection->channel.get();
    WriteReady(id);
    connection = FindAny(id);
    if (connection == nullptr || connection->channel.get() != channel) return;
  }
  connection->readWantsWrite = false;
  char buffer[16 * 1024];
  bool arrived = false;
  while (!connection->inputEnded) {
    if (connection->inputStart > 0 && connection->inputStart == connection->input.size()) {
      connection->input.clear();
      connection->inputStart = 0;
    }
    const std::size_t room = connection->closing ? sizeof buffer : ReadBufferLimit - connection->Unread();
    if (room == 0) break;
    const ChannelStep step = connection->channel->Receive(buffer, std::min(room, sizeof buffer));
    if (step.state == ChannelState::Moved) {
      if (!connection->closing) connection->input.append(buffer, step.bytes);
      arrived = true;
    } else if (step.state == ChannelState::Ended) {
      connection->inputEnded = true;
    } else if (step.state == ChannelState::WantsWrite) {
      connection->readWantsWrite = true;
      break;
    } else if (step.state == ChannelState::Broken) {
      return BreakOn(id, step);
    } else {
      break;
    }
  }
  // Full read-ahead: the rest waits in the system until the service reads.
  Rearm(*connection);
  RaiseReadEvents(id, arrived);
}

// After a read: a closing connection goes once its input has ended and its output is
// written; a served one raises its data and end of input events.
void TcpServer::RaiseReadEvents(SocketId id, bool arrived) {
  Connection* connection = FindAny(id);
  const bool ended = connection->inputEnded;
  if (connection->closing) {
    if (ended && connection->Unwritten() == 0 && !connection->closeAlertWaits) Free(id);
    return;
  }
  if (!connection->announced) return;
  if (arrived) emit dataArrived(id);
  if (ended && Find(id) != nullptr) emit inputEnded(id);
}

// Writes what waits through the channel as far as the system takes it; a closing connection
// that has written all shuts its sending side. A TLS read that waited for room goes first.
void TcpServer::WriteReady(SocketId id) {
  Connection* connection = FindAny(id);
  if (connection == nullptr) return;
  if (!connection->handshakeDone) return Handshake(id);
  if (connection->readWantsWrite) {
    connection->readWantsWrite = false;
    const SocketChannel* channel = connection->channel.get();
    ReadReady(id);
    connection = FindAny(id);
    if (connection == nullptr || connection->channel.get() != channel) return;
  }
  connection->writeWantsRead = false;
  bool wrote = false;
  while (connection->Unwritten() > 0) {
    const ChannelStep step =
        connection->channel->Transmit(connection->output.data() + connection->outputStart, connection->Unwritten());
    if (step.state == ChannelState::Moved) {
      connection->outputStart += step.bytes;
      wrote = true;
    } else if (step.state == ChannelState::WantsRead) {
      connection->writeWantsRead = true;
      break;
    } else if (step.state == ChannelState::Broken) {
      return BreakOn(id, step);
    } else {
      break;
    }
  }
  if (connection->Unwritten() == 0) {
    connection->output.clear();
    connection->outputStart = 0;
    if (connection->closing) return FinishWriting(id);
    // What announced TLS has gone out in the clear: the handshake follows.
    if (connection->tlsAfterOutput) return BeginHandshake(id);
  } else if (connection->outputStart >= SendBufferLimit / 2) {
    connection->output.erase(0, connection->outputStart);
    connection->outputStart = 0;
  }
  Rearm(*connection);
  if (wrote && !connection->closing && connection->announced) emit written(id);
}

// The TLS channel of a connection, from the TLS port's accept or once STARTTLS's reply is out.
void TcpServer::BeginHandshake(SocketId id) {
  Connection* connection = FindAny(id);
  connection->tlsAfterOutput = false;
  std::string problem;
  std::unique_ptr<SocketChannel> channel = OpenTlsChannel(tls_, connection->descriptor, problem);
  if (channel == nullptr) return Break(id, EPROTO, QString::fromStdString("TLS: " + problem));
  connection->channel = std::move(channel);
  connection->handshakeDone = false;
  Handshake(id);
}

// One step of the handshake, as far as the socket lets it go. Once done, what waits to be
// sent goes, and what the peer sent along is read.
void TcpServer::Handshake(SocketId id) {
  Connection* connection = FindAny(id);
  const ChannelStep step = connection->channel->Handshake();
  connection->handshakeWantsWrite = false;
  if (step.state == ChannelState::Moved) {
    connection->handshakeDone = true;
    Rearm(*connection);
    if (connection->Unwritten() > 0) WriteReady(id);
    if (FindAny(id) != nullptr) ReadReady(id);
    return;
  }
  if (step.state != ChannelState::Broken) {
    connection->handshakeWantsWrite = step.state == ChannelState::WantsWrite;
    Rearm(*connection);
    return;
  }
  if (step.text.empty()) return Break(id, step.error);
  Break(id, step.error,
        QString::fromStdString("TLS handshake with " + connection->address + " failed: " + step.text));
}

// Closes gracefully: what waits is written first, then the sending side is shut and the
// peer's remaining input is read to its end, so that no reset can destroy what was sent.
// The linger time bounds all of it. Nothing can be delivered through a handshake that has
// not ended: the socket's own end follows at once.
void TcpServer::BeginClose(Connection& connection) {
  connection.closing = true;
  connection.input.clear();
  connection.inputStart = 0;
  connection.tlsAfterOutput = false;
  if (!connection.handshakeDone) {
    connection.output.clear();
    connection.outputStart = 0;
    connection.channel = OpenPlainChannel(connection.descriptor);
    connection.handshakeDone = true;
  }
  Rearm(connection);
}

// All is written: the channel says its close (TLS's close alert, once there is room for it),
// then the sending side is shut; what the peer still sends is read as plain bytes.
void TcpServer::FinishWriting(SocketId id) {
  Connection* connection = FindAny(id);
  const ChannelStep step = connection->channel->SayClose();
  if (step.state == ChannelState::WantsWrite) {
    connection->closeAlertWaits = true;
    Rearm(*connection);
    return;
  }
  connection->closeAlertWaits = false;
  if (connection->channel->Encrypts()) connection->channel = OpenPlainChannel(connection->descriptor);
  Rearm(*connection);
  ::shutdown(connection->descriptor, SHUT_WR);
  if (connection->inputEnded) Free(id);
}

// A channel's failure: the system's error, or the TLS layer's reason.
void TcpServer::BreakOn(SocketId id, const ChannelStep& step) {
  if (step.text.empty()) return Break(id, step.error);
  Break(id, step.error, QString::fromStdString("TLS: " + step.text));
}

// The connection broke: a served one raises its close event, and errors other than the
// peer's leaving are reported (with the text given, or the system's).
void TcpServer::Break(SocketId id, int error, const QString& text) {
  Connection* connection = FindAny(id);
  const bool announce = connection->announced && !connection->closing;
  Free(id);
  if (!announce) return;
  if (!PeerGone(error)) ReportError(id, error, text.isEmpty() ? QString::fromLocal8Bit(std::strerror(error)) : text);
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
  if (connection.linger != nullptr) {
    connection.linger->stop();
    connection.linger->deleteLater();
  }
  connection.channel.reset();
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
  Rearm(*connection);
  // Clear text the TLS layer already holds raises no notifier: it is read from the loop.
  if (connection->handshakeDone && !connection->readQueued && connection->channel->HoldsInput() &&
      connection->Unread() < ReadBufferLimit) {
    connection->readQueued = true;
    QMetaObject::invokeMethod(
        this, [this, socket] { if (Find(socket) != nullptr) ReadReady(socket); }, Qt::QueuedConnection);
  }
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
  // Only output that was not waiting before changes what the notifiers are to wait for.
  if (waiting == 0) Rearm(*connection);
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
  // The connection's own timer, gone with it: connections that come and go leave none.
  connection->linger = new QTimer(this);
  connection->linger->setSingleShot(true);
  connect(connection->linger, &QTimer::timeout, this, [this, socket] { Free(socket); });
  connection->linger->start(CloseLingerMs);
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

bool TcpServer::Encrypted(SocketId socket) {
  Connection* connection = Find(socket);
  return connection != nullptr && (connection->channel->Encrypts() || connection->tlsAfterOutput);
}

bool TcpServer::StartTls(SocketId socket) {
  Connection* connection = Find(socket);
  if (connection == nullptr || !tls_ || connection->channel->Encrypts() || connection->tlsAfterOutput) return false;
  // What the peer sent after the command is no command: it never reaches the service.
  connection->input.clear();
  connection->inputStart = 0;
  connection->tlsAfterOutput = true;
  Rearm(*connection);
  return true;
}

void TcpServer::RunLater(int milliseconds, std::function<void()> action) {
  QTimer::singleShot(milliseconds, this, std::move(action));
}

std::int64_t TcpServer::MonotonicMs() {
  const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
}

}  // namespace drav

// The connection of an outgoing feed to its news server: a non-blocking TCP client socket
// of the event loop, whose events reach the feed from the loop, never from inside a call.
#include "qt/feed_socket.h"

#include <QTimer>

namespace drav {

FeedSocket::FeedSocket(Events events, QObject* parent) : QObject(parent), events_(std::move(events)) {}

FeedSocket::~FeedSocket() { Close(); }

void FeedSocket::Open(const std::string& host, int port) {
  Close();
  QTcpSocket* socket = new QTcpSocket(this);
  socket_ = socket;
  // Queued, so that no event of the socket reaches the feed inside one of its own calls.
  connect(socket, &QTcpSocket::connected, this, [this, socket] {
    if (socket == socket_ && events_.opened) events_.opened();
  }, Qt::QueuedConnection);
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Arrived(socket); }, Qt::QueuedConnection);
  connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
    if (socket == socket_ && events_.written) events_.written();
  }, Qt::QueuedConnection);
  connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { Failed(socket); }, Qt::QueuedConnection);
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Failed(socket); }, Qt::QueuedConnection);
  socket->connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
}

void FeedSocket::Arrived(QTcpSocket* socket) {
  if (socket != socket_) return;
  const QByteArray bytes = socket->readAll();
  if (!bytes.isEmpty() && events_.arrived) events_.arrived(std::string_view(bytes.constData(), bytes.size()));
}

void FeedSocket::Failed(QTcpSocket* socket) {
  if (socket != socket_) return;
  // What the peer sent before it closed is still its answer.
  Arrived(socket);
  if (socket != socket_) return;
  const std::string reason = socket->error() == QAbstractSocket::RemoteHostClosedError ||
                                     socket->error() == QAbstractSocket::UnknownSocketError
                                 ? std::string("the peer closed the connection")
                                 : socket->errorString().toStdString();
  Close();
  if (events_.lost) events_.lost(reason);
}

void FeedSocket::Send(std::string_view bytes) {
  if (socket_) socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::size_t FeedSocket::BytesToWrite() const {
  return socket_ ? static_cast<std::size_t>(socket_->bytesToWrite()) : 0;
}

void FeedSocket::Close() {
  QTcpSocket* socket = socket_.data();
  socket_.clear();
  if (socket == nullptr) return;
  socket->disconnect(this);
  // The socket goes once what waits has gone out, or after the linger time; never under the
  // handler that closed it.
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  QTimer::singleShot(CloseLingerMs, socket, &QObject::deleteLater);
  if (socket->state() == QAbstractSocket::UnconnectedState) {
    socket->deleteLater();
  } else {
    socket->disconnectFromHost();
  }
}

}  // namespace drav

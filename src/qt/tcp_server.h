// The TCP listener and its client connections on QtNetwork: accept, data, close and error
// events on the one thread, and the reads, sends, closes and peer look-ups the service needs.
#pragma once

#include <QElapsedTimer>
#include <QHostInfo>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "nntp/transport.h"

namespace drav {

class TcpServer : public QObject, public Transport {
  Q_OBJECT

 public:
  // Bytes a connection may hold waiting to go out; a send takes only what still fits, so a
  // peer that stops reading keeps memory bounded.
  static constexpr qint64 SendBufferLimit = 1 << 20;
  // Bytes read ahead from the system per connection; more wait in the system's buffers.
  static constexpr qint64 ReadBufferLimit = 64 * 1024;
  // How long a closed connection may take to deliver what is still waiting to go out.
  static constexpr int CloseLingerMs = 30000;
  // A yield that does not wait runs events at most this often. In between, the lines of a
  // reply collect in the connection's buffer and go out in few large writes.
  static constexpr qint64 YieldIntervalNs = 500000;

  // Answers a host look-up: a literal address asks for its reverse name, a name for its
  // addresses; done receives the answer on the one thread. Replaceable for tests.
  using HostLookup =
      std::function<void(const QString& query, std::function<void(const QHostInfo&)> done)>;

  explicit TcpServer(QObject* parent = nullptr);
  ~TcpServer() override;

  // The port as a decimal number or a service name known to the system.
  void SetPort(const QString& port);
  QString Port() const;
  // The port actually listened on (useful when the port is "0"); 0 when not listening.
  quint16 ListeningPort() const;
  bool IsListening() const;
  // Serves the listening socket of that descriptor (one the service manager passed) in place
  // of the port from now on: each Open listens on a copy of it, which Close closes, so the
  // socket itself stays open for the next Open.
  void ServePassedSocket(int descriptor);
  // Starts listening on every IPv4 and IPv6 address of the port, or on the passed socket;
  // a failure is reported by the error event and in LastError. Does nothing while already
  // listening.
  bool Open();
  // Ends every connection (what was sent is still delivered) without close events and stops
  // listening. Does nothing while not listening.
  void Close();
  QString LastError() const;
  // Connections being served or still in their look-ups.
  std::size_t ConnectionCount() const;

  void SetHostLookup(HostLookup lookup);

  std::size_t Read(SocketId socket, char* buffer, std::size_t count) override;
  std::size_t BytesWaiting(SocketId socket) override;
  std::size_t Send(SocketId socket, const char* data, std::size_t count) override;
  void CloseClient(SocketId socket) override;
  std::string PeerAddress(SocketId socket) override;
  std::string PeerHostName(SocketId socket) override;
  void LetEventsRun(bool waitForMore = false) override;
  void RunLater(int milliseconds, std::function<void()> action) override;

 signals:
  // A new connection, raised once its peer's address and host name are known.
  void accepted(drav::SocketId socket);
  // Bytes are waiting on the connection; raised again after a read that leaves some.
  void dataArrived(drav::SocketId socket);
  // The peer closed the connection or it broke.
  void closed(drav::SocketId socket);
  // A failed open, accept, read or send; socket 0 for the listener itself.
  void socketError(drav::SocketId socket, int code, const QString& text);

 private:
  struct Connection {
    QPointer<QTcpSocket> socket;
    std::string address;   // the peer's address in text form
    std::string hostName;  // forward-confirmed name, or the address
    bool announced = false;  // the accept event has been raised
    bool dataEventPosted = false;  // a data event is queued
    bool inDataEvent = false;      // a data event of this connection is running
    bool dataAgain = false;        // raise it again when the running one ends
    bool readInEvent = false;      // the running data event has read
  };

  void AcceptPending();
  void LookUpPeer(SocketId id);
  void ConfirmName(SocketId id, const QString& name);
  void Announce(SocketId id, const std::string& hostName);
  void RaiseData(SocketId id);
  void PostDataEvent(SocketId id);
  void ConnectionClosed(SocketId id);
  void ConnectionFailed(SocketId id, QAbstractSocket::SocketError error);
  void EndConnection(QTcpSocket* socket);
  void FreeEnded();
  Connection* Find(SocketId id);
  void ReportError(SocketId id, int code, const QString& text);
  bool OpenPassedSocket();

  class EventScope;

  QTcpServer listener_;
  QString port_ = QStringLiteral("119");
  int passedSocket_ = -1;  // the passed listening socket's descriptor; -1 when none
  QString lastError_;
  HostLookup lookup_;
  SocketId nextId_ = 1;
  std::map<SocketId, Connection> connections_;
  int eventDepth_ = 0;                      // handlers of this object now running
  std::vector<QPointer<QTcpSocket>> ended_;  // closed sockets waiting to be freed
  QElapsedTimer sinceEventsRan_;            // since LetEventsRun last ran events
};

// The peer address in text form: an IPv4 peer, also one seen as an IPv4-mapped IPv6
// address, in dotted form, an IPv6 peer in its standard text form.
QString AddressText(const QHostAddress& address);

// A port text as a number: a decimal number from 0 to 65535, or a TCP service name known to
// the system; -1 when it is neither.
int ResolvePort(const QString& port);

}  // namespace drav

// The TCP listeners (the plain port and the TLS port) and their client connections:
// non-blocking sockets watched by the event loop's notifiers, TLS on them without blocking,
// end of input, written and close events, reads, sends and look-ups.
#pragma once

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "core/settings.h"
#include "nntp/transport.h"
#include "qt/socket_channel.h"
#include "qt/tls_context.h"

namespace drav {

class TcpServer : public QObject, public Transport {
  Q_OBJECT

 public:
  // Bytes a connection may hold waiting to go out; a send takes only what still fits, so a
  // peer that stops reading keeps memory bounded.
  static constexpr std::size_t SendBufferLimit = 1 << 20;
  // Bytes read ahead from the system per connection; more wait in the system's buffers.
  static constexpr std::size_t ReadBufferLimit = 64 * 1024;
  // How long a closed connection may take to deliver what is still waiting to go out, and
  // to see the peer's end of input after it.
  static constexpr int CloseLingerMs = 30000;
  // Connections the system may hold for a listener before it accepts them: a burst of
  // readers as large as the most slots waits instead of being turned away.
  static constexpr int ListenBacklog = MaxSlots;
  // How long a listener waits after a failed accept before it accepts again.
  static constexpr int AcceptRetryMs = 1000;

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
  // TLS: the context that STARTTLS and the TLS port serve with (null: no TLS), taken by the
  // connections that begin TLS from now on; and the port of implicit TLS (empty: none),
  // listened on by the next Open while there is a context.
  void SetTls(TlsContext context);
  bool TlsReady() const;
  void SetTlsPort(const QString& port);
  // The TLS port actually listened on; 0 when not listening on one.
  quint16 TlsListeningPort() const;
  // Starts listening on every IPv4 and IPv6 address of the port, or on the passed socket,
  // and on the TLS port; a failure of either is reported by the error event and in
  // LastError, and leaves neither open. Does nothing while already listening.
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
  std::size_t BytesToWrite(SocketId socket) override;
  void CloseClient(SocketId socket) override;
  std::string PeerAddress(SocketId socket) override;
  std::string PeerHostName(SocketId socket) override;
  bool Encrypted(SocketId socket) override;
  bool StartTls(SocketId socket) override;
  void RunLater(int milliseconds, std::function<void()> action) override;
  std::int64_t MonotonicMs() override;

 signals:
  // A new connection, raised once its peer's address and host name are known.
  void accepted(drav::SocketId socket);
  // New bytes are waiting on the connection.
  void dataArrived(drav::SocketId socket);
  // The peer sent the end of its input (it closed, or shut down its sending side); the bytes
  // before it can still be read, and sends still go out.
  void inputEnded(drav::SocketId socket);
  // Some of the connection's waiting output went out to the system.
  void written(drav::SocketId socket);
  // The connection broke: the peer reset it, or a send found it gone.
  void closed(drav::SocketId socket);
  // A failed open, read or send; socket 0 for the listener itself.
  void socketError(drav::SocketId socket, int code, const QString& text);

 private:
  class DescriptorListener;
  struct Connection;

  void Adopt(int descriptor, bool tls);
  void LookUpPeer(SocketId id);
  void ConfirmName(SocketId id, const QString& name);
  void Announce(SocketId id, const std::string& hostName);
  void ReadReady(SocketId id);
  void WriteReady(SocketId id);
  void BeginHandshake(SocketId id);
  void Handshake(SocketId id);
  void RaiseReadEvents(SocketId id, bool arrived);
  void Rearm(Connection& connection);
  void BeginClose(Connection& connection);
  void FinishWriting(SocketId id);
  void Break(SocketId id, int error, const QString& text = {});
  void BreakOn(SocketId id, const ChannelStep& step);
  void Free(SocketId id);
  Connection* Find(SocketId id);
  Connection* FindAny(SocketId id);
  void ReportError(SocketId id, int code, const QString& text);
  bool OpenPassedSocket();
  bool OpenTlsPort();

  std::unique_ptr<DescriptorListener> listener_;
  std::unique_ptr<DescriptorListener> tlsListener_;
  TlsContext tls_;
  QString tlsPort_;
  QString port_ = QStringLiteral("119");
  int passedSocket_ = -1;  // the passed listening socket's descriptor; -1 when none
  QString lastError_;
  HostLookup lookup_;
  SocketId nextId_ = 1;
  std::map<SocketId, std::unique_ptr<Connection>> connections_;  // served and closing ones
};

// The peer address in text form: an IPv4 peer, also one seen as an IPv4-mapped IPv6
// address, in dotted form, an IPv6 peer in its standard text form.
QString AddressText(const QHostAddress& address);

// A port text as a number: a decimal number from 0 to 65535, or a TCP service name known to
// the system; -1 when it is neither.
int ResolvePort(const QString& port);

}  // namespace drav

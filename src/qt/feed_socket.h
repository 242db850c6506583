// The connection of an outgoing feed to its news server: a non-blocking TCP client socket
// of the event loop, whose events reach the feed from the loop, never from inside a call.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "nntp/peer_feed.h"

namespace drav {

class FeedSocket : public QObject, public FeedConnection {
  Q_OBJECT

 public:
  // How long a closed connection may take to deliver what waits to go out.
  static constexpr int CloseLingerMs = 30000;

  // What the feed is told, each from the event loop.
  struct Events {
    std::function<void()> opened;
    std::function<void(std::string_view bytes)> arrived;
    std::function<void()> written;
    std::function<void(const std::string& reason)> lost;
  };

  explicit FeedSocket(Events events, QObject* parent = nullptr);
  ~FeedSocket() override;

  void Open(const std::string& host, int port) override;
  void Send(std::string_view bytes) override;
  std::size_t BytesToWrite() const override;
  void Close() override;

 private:
  void Arrived(QTcpSocket* socket);
  void Failed(QTcpSocket* socket);

  Events events_;
  QPointer<QTcpSocket> socket_;
};

}  // namespace drav

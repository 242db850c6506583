// A newsreader connection over 127.0.0.1 for the tests of the listener and the service: it
// collects what the server sends and waits, with a deadline, for lines or for the close.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

namespace drav {

struct LoopbackReader {
  static constexpr int DeadlineMs = 10000;

  explicit LoopbackReader(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }

  // Until the given number of lines arrived, or the server closed.
  bool ReadLines(int count) {
    return QTest::qWaitFor(
        [&] {
          received += socket.readAll();
          return received.count("\r\n") >= count || socket.state() == QAbstractSocket::UnconnectedState;
        },
        DeadlineMs);
  }
  // Until a line that begins with start arrived.
  bool WaitForLine(const QByteArray& start) {
    return QTest::qWaitFor(
        [&] {
          received += socket.readAll();
          for (const QByteArray& line : received.split('\n')) {
            if (line.startsWith(start)) return true;
          }
          return false;
        },
        DeadlineMs);
  }
  // Until the server closed the connection.
  bool WaitForEnd() {
    return QTest::qWaitFor(
        [&] {
          received += socket.readAll();
          return socket.state() == QAbstractSocket::UnconnectedState;
        },
        DeadlineMs);
  }

  QTcpSocket socket;
  QByteArray received;
};

}  // namespace drav

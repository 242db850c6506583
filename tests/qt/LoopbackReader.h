// The newsreader connection of every C++ test that talks to a running service over 127.0.0.1:
// it collects what the server sends and waits, with a deadline, for lines or for the end.
#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

namespace drav {

class LoopbackReader {
 public:
  static constexpr int DeadlineMs = 10000;

  explicit LoopbackReader(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }

  // Sends one command line with its CR LF.
  void Send(const QByteArray& line) { socket.write(line + "\r\n"); }

  // Until the given number of lines arrived since the connection opened, or the server closed.
  bool ReadLines(int count) {
    return WaitReading([&] { return received.count("\r\n") >= count || Ended(); });
  }
  // The next whole line not taken before, without its end and surrounding blanks; empty when
  // none came in time.
  QByteArray ReadLine() {
    qsizetype end = -1;
    if (!WaitReading([&] { return (end = received.indexOf('\n', taken_)) >= 0; })) return {};
    const QByteArray line = received.mid(taken_, end - taken_).trimmed();
    taken_ = end + 1;
    return line;
  }
  // Until the greeting arrived; true when it is a 200 or 201 line.
  bool Greeted() {
    const QByteArray line = ReadLine();
    return line.startsWith("200 ") || line.startsWith("201 ");
  }
  // Until a line that begins with start arrived.
  bool WaitForLine(const QByteArray& start) {
    return WaitReading([&] {
      for (const QByteArray& line : received.split('\n')) {
        if (line.startsWith(start)) return true;
      }
      return false;
    });
  }
  // Until the connection ended: closed by the server, or refused.
  bool WaitForEnd() {
    return WaitReading([&] { return Ended(); });
  }
  // Until the connection ended because nothing listened on the port.
  bool Refused() {
    return WaitForEnd() && socket.error() == QAbstractSocket::ConnectionRefusedError;
  }
  bool Open() const { return socket.state() == QAbstractSocket::ConnectedState; }

  QTcpSocket socket;
  QByteArray received;  // everything the server sent so far

 private:
  bool Ended() const { return socket.state() == QAbstractSocket::UnconnectedState; }
  // Collects what arrived until the condition holds or the deadline passed.
  template <typename Condition>
  bool WaitReading(Condition condition) {
    return QTest::qWaitFor(
        [&] {
          received += socket.readAll();
          return condition();
        },
        DeadlineMs);
  }

  qsizetype taken_ = 0;  // where the next ReadLine starts in received
};

}  // namespace drav

// What the window tests share: settings kept in a temporary configuration directory, and a
// newsreader connection over 127.0.0.1 whose lines and end the tests wait for.
#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace drav::uitest {

inline constexpr int DeadlineMs = 10000;

// Points the settings store at the directory; must come before anything reads settings.
inline void UseConfigDirectory(const QTemporaryDir& dir) {
  qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
}

// A value as the settings store holds it (not as the program has it in memory).
inline QString StoredSetting(const char* name) {
  QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Holmvik"),
                  QStringLiteral("NNTPserver"));
  return store.value(QStringLiteral("config/") + QLatin1String(name)).toString();
}

// A port on which nothing listened a moment ago.
inline quint16 FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

class NewsClient {
 public:
  explicit NewsClient(quint16 port) { socket_.connectToHost(QHostAddress(QHostAddress::LocalHost), port); }

  // The next whole line from the server without its end; empty when none came in time.
  QByteArray ReadLine() {
    if (!QTest::qWaitFor([this] { return socket_.canReadLine(); }, DeadlineMs)) return {};
    return socket_.readLine().trimmed();
  }
  // Waits for the greeting; true when it is a 200 or 201 line.
  bool Greeted() {
    const QByteArray line = ReadLine();
    return line.startsWith("200 ") || line.startsWith("201 ");
  }
  void Send(const QByteArray& line) { socket_.write(line + "\r\n"); }
  // True once the connection has ended (closed by the server or refused).
  bool Ended() {
    return QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::UnconnectedState; },
                           DeadlineMs);
  }
  bool Refused() { return Ended() && socket_.error() == QAbstractSocket::ConnectionRefusedError; }
  bool Open() const { return socket_.state() == QAbstractSocket::ConnectedState; }

 private:
  QTcpSocket socket_;
};

}  // namespace drav::uitest

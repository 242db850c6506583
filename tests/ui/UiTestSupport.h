// What the window tests share: settings kept in a temporary configuration directory, the
// deadline of their waits and a free port (their newsreader is qt/LoopbackReader.h).
#pragma once

#include <QSettings>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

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

}  // namespace drav::uitest

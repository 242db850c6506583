// The news service as both programs run it: the listener, the slot table and the event
// routing, with loading its configuration, Start, Stop, Restart, a port move and Disconnect.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/password_file.h"
#include "nntp/session.h"
#include "qt/settings_storage.h"
#include "service/base_watch.h"
#include "service/outgoing_feeds.h"

namespace drav {

class TcpServer;

class NewsService : public QObject {
  Q_OBJECT

 public:
  // Builds the slot table; nothing listens until Start. The settings are loaded from the
  // location given.
  explicit NewsService(SettingsLocation settingsLocation = {}, QObject* parent = nullptr);
  ~NewsService() override;

  // Puts the stored settings, the area list from the areas file, the users of the users
  // file and the TLS certificate and key in force; emits configurationProblem for each of
  // them that cannot be read. A setting value that cannot be used is logged; on a reload the
  // value in force stays in its place.
  void LoadConfiguration();
  // The settings in force, and a new record put in force whole (the listener keeps its
  // ports until MoveToPort or Restart; the users file and the TLS files are read again when
  // they are other ones).
  const SettingsRecord& Settings() const;
  void ApplySettings(const SettingsRecord& settings);
  // The users of the users file in force.
  const std::vector<UserEntry>& Users() const;
  // Why the TLS certificate and key in force cannot serve; empty when they loaded or are not
  // both set. TLS is off while there is a problem.
  const std::string& TlsProblem() const;
  bool TlsReady() const;
  // The area list in force.
  AreaListSnapshot Areas() const;
  // Serves the listening socket of that descriptor, passed by the service manager, in place
  // of a port: Start, Restart and MoveToPort open it again, and Stop keeps it for them.
  void ServePassedSocket(int descriptor);
  // Opens the listener on its port; until a port has been chosen (by an earlier Start or by
  // MoveToPort) that is the Port setting in force. False (and LastError) when it cannot;
  // true when already listening.
  bool Start();
  // Closes the listener (every client without close events) and frees all slots.
  void Stop();
  // Stop, LoadConfiguration, wait one second (events go on running), open again
  // on the port the listener already had; emits restarted when the listener is open again
  // (or failed to open). A Start, Stop, MoveToPort or a later Restart during the wait
  // takes the place of the reopening.
  void Restart();
  // Closes the listener, frees the slots and opens it again on the given port, also when
  // the service was stopped.
  bool MoveToPort(const QString& port);
  // Ends the connection of one slot (numbered from 1), if it has one.
  void Disconnect(int slotNo);

  bool Listening() const;
  // The listener's port text (the one Start, Restart and the settings dialog use).
  QString Port() const;
  // The port actually listened on (the chosen one, or the system's pick for "0"); 0 when
  // not listening. The same for the TLS port; 0 also when TLS is off.
  quint16 ListeningPort() const;
  quint16 TlsListeningPort() const;
  QString LastError() const;
  SlotTable& Slots();
  // The listener itself, for tests that replace its host look-up.
  TcpServer& Listener();
  // The state per peer of the outgoing feeds, which run while the service listens.
  std::vector<FeedStatus> FeedStatuses() const;

 signals:
  // A socket error or a failed open, as text.
  void socketError(const QString& text);
  // A file of the configuration that cannot be read: which file and the system's reason.
  void configurationProblem(const QString& text);
  // One line of the operator's log, without a time stamp: start, stop and restart, each
  // connection and post taken or refused, each configuration file or base not read, and
  // each socket error.
  void logLine(const QString& text);
  // A slot's connection delivered data (after its command was handled).
  void slotActive(int slotNo);
  void restarted(bool listening);

 private:
  void ChoosePort();
  // Logs a warning when the limit of open files is too low for the slots in force.
  void CheckOpenFileLimit();
  // Logs a warning when the GroupPrefix in force cannot begin a newsgroup name.
  void CheckGroupPrefix();
  // Reads the users file the settings in force name, and logs what is wrong with it.
  void LoadUsers();
  // Loads the TLS certificate and key the settings in force name, and logs what is wrong.
  void LoadTls();
  // Opens the listener, with the TLS port in force.
  bool OpenListener();
  void Log(const std::string& text);
  // "port P, N areas" (with the TLS port when there is one) for the start and restart lines.
  std::string ServingText() const;

  SettingsLocation settingsLocation_;
  std::unique_ptr<TcpServer> server_;
  SlotTable slots_;
  std::string tlsProblem_;
  bool portChosen_ = false;
  bool configurationLoaded_ = false;  // a later load is a reload
  // The bases of the area list in force, looked at every few seconds: what goes wrong with
  // one between loads is logged once per base and change.
  BaseWatch baseWatch_;
  QTimer baseWatchTimer_;
  std::unique_ptr<OutgoingFeeds> feeds_;
  std::uint64_t restartTicket_ = 0;  // a pending reopening runs only while it still matches
};

}  // namespace drav

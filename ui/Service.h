// The news service as both programs run it: the listener, the slot table and the event
// routing, with Start, Stop, Restart, a move to a new port and Disconnect.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "server/NNServ.h"

namespace drav {

class TcpServer;

class NewsService : public QObject {
  Q_OBJECT

 public:
  explicit NewsService(QObject* parent = nullptr);
  ~NewsService() override;

  // Opens the listener on the Port setting; false (and LastError) when it cannot.
  bool Start();
  // Closes the listener (every client without close events) and frees all slots.
  void Stop();
  // Stop, reload settings and areas, wait one second, open again on the same port;
  // emits restarted when the listener is open again (or failed to open).
  void Restart();
  // Closes the listener, frees the slots and opens it again on the given port.
  bool MoveToPort(const QString& port);
  // Ends the connection of one slot (1 to 8), if it has one.
  void Disconnect(int slotNo);

  bool Listening() const;
  QString Port() const;
  QString LastError() const;
  SlotTable& Slots();

 signals:
  void socketError(const QString& text);
  void slotActive(int slotNo);
  void restarted(bool listening);

 private:
  std::unique_ptr<TcpServer> server_;
  SlotTable slots_;
  QString port_;
  QString lastError_;
};

}  // namespace drav

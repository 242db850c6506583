// The listener's events as the service core takes them: accept, peer closed and data,
// and the pick-up of lines that arrived while a slot was busy.
#include "nntp/connection_events.h"

#include <string>

#include "core/event_log.h"
#include "nntp/dispatch.h"
#include "nntp/reply_codes.h"
#include "nntp/session.h"
#include "nntp/slots.h"

namespace drav {

void AcceptConnection(SlotTable& slots, Transport& server, SocketId socket) {
  Session* free = nullptr;
  for (Session& slot : slots) {
    if (!slot.Connected && !slot.Busy) {
      free = &slot;
      break;
    }
  }
  if (free == nullptr) {
    // Holding the connection open without a word would leak sockets without bound.
    WriteLog(slots.shared.log, "connection refused: peer " + server.PeerAddress(socket) + ": too many connections");
    const std::string tooMany =
        ReplyStart(ReplyCode::ServiceUnavailable) + "too many connections, try again later\r\n";
    server.Send(socket, tooMany.data(), tooMany.size());
    server.CloseClient(socket);
    return;
  }
  Session& slot = *free;
  slot.Connected = true;
  slot.Socket = socket;
  slot.InLine.clear();
  slot.InLineTooLong = false;
  slot.Posting = false;
  // Busy while greeting: lines that arrive meanwhile wait for the greeting to go out.
  slot.Busy = true;
  GreetPeer(slot, server, slots.shared);
  slot.Busy = false;
  ServeWaitingLines(slot, server, slots.shared, socket);
}

void PeerClosed(SlotTable& slots, SocketId socket) {
  if (Session* slot = SlotForSocket(slots, socket)) FreeSlot(*slot);
}

void DataArrived(SlotTable& slots, Transport& server, SocketId socket) {
  Session* slot = SlotForSocket(slots, socket);
  if (slot == nullptr) return;
  server.LetEventsRun();
  DispatchCommand(*slot, server, slots.shared, socket);
  ServeWaitingLines(*slot, server, slots.shared, socket);
}

void ServeWaitingLines(Session& slot, Transport& server, ServiceState& state, SocketId socket) {
  while (StillServes(slot, socket) && !slot.Busy && server.BytesWaiting(socket) > 0) {
    server.LetEventsRun();
    DispatchCommand(slot, server, state, socket);
  }
}

}  // namespace drav

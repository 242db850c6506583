// The listener's events as the service core takes them: accept, peer closed and data, and
// the pick-up of lines that arrived while a slot was busy.
#pragma once

#include "nntp/session.h"
#include "nntp/transport.h"

namespace drav {

// Events from the listener. The slot table and the server must outlive every pending
// RunLater action (MODE READER's pause refers to both). The commands read the table's
// shared state.
void AcceptConnection(SlotTable& slots, Transport& server, SocketId socket);
void PeerClosed(SlotTable& slots, SocketId socket);
void DataArrived(SlotTable& slots, Transport& server, SocketId socket);

// Handles, one command at a time, the lines that arrived while the slot was busy: the
// listener raises a data event only when new bytes arrive.
void ServeWaitingLines(Session& slot, Transport& server, ServiceState& state, SocketId socket);

}  // namespace drav

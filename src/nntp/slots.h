// The slot table's lifecycle: building and freeing slots, closing a connection, and the
// access check and greeting of a newly accepted peer.
#pragma once

#include "nntp/session.h"
#include "nntp/transport.h"

namespace drav {

// Slot lifecycle.
void InitSlot(Session& slot);
void FreeSlot(Session& slot);
void CloseSlot(Session& slot, Transport& server);
void GreetPeer(Session& slot, Transport& server, ServiceState& state);
Session* SlotForSocket(SlotTable& slots, SocketId socket);
// Builds the table once at program start: every slot initialised and numbered 1 to 8.
void InitSlotTable(SlotTable& slots);
// Stop and Restart: every slot freed by clearing its Connected flag alone. Busy, the line
// lists and the shown fields stay, so a handler still running in a yield is not disturbed
// and its slot is not given to a new connection before it ends.
void FreeAllSlots(SlotTable& slots);

}  // namespace drav

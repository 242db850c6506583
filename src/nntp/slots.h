// The slot table's lifecycle: building and freeing slots, closing a connection, and the
// access check and greeting of a newly accepted peer.
#pragma once

#include "nntp/session.h"
#include "nntp/transport.h"

namespace drav {

// Slot lifecycle. InitSlot readies a slot for a new connection; FreeSlot ends the one it
// serves, with its running command and everything waiting to go out.
void InitSlot(Session& slot);
void FreeSlot(Session& slot);
void CloseSlot(Session& slot, Transport& server);
void GreetPeer(Session& slot, Transport& server, ServiceState& state);
Session* SlotForSocket(SlotTable& slots, SocketId socket);
// Builds the table once at program start: every slot initialised and numbered 1 to 8.
void InitSlotTable(SlotTable& slots);
// Stop and Restart: every slot freed, its waiting command ended (none runs meanwhile: no
// handler runs the event loop). The fields the status grid shows keep their values.
void FreeAllSlots(SlotTable& slots);

}  // namespace drav

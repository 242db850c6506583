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
// Gives the socket the lowest-numbered free slot up to the Slots setting in force, readied
// and occupied; the table grows by one when every slot up to there is taken. Null when the
// table is full.
Session* TakeFreeSlot(SlotTable& slots, SocketId socket);
// Readies the table at program start: at least eight slots, each initialised, numbered from
// 1; more are added as connections need them.
void InitSlotTable(SlotTable& slots);
// How many slots a status display shows: those up to the Slots setting in force (the table
// builds a slot only once a connection needs it: the others are free), and more while a slot
// beyond the setting still serves a connection.
int ShownSlotCount(const SlotTable& slots);
// Stop and Restart: every slot freed, its waiting command ended (none runs meanwhile: no
// handler runs the event loop). The fields the status grid shows keep their values.
void FreeAllSlots(SlotTable& slots);

}  // namespace drav

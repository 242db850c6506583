// The transport's events as the service core takes them, and the driver that serves a
// connection between them: its running reply streamed, then its next lines, in turn.
#pragma once

#include <chrono>
#include <cstddef>

#include "nntp/session.h"
#include "nntp/transport.h"

namespace drav {

// A reply is produced into the connection's output until the bytes waiting there reach the
// high-water mark; it goes on once they have drained below the low-water mark.
inline constexpr std::size_t OutputHighWater = 256 * 1024;
inline constexpr std::size_t OutputLowWater = 64 * 1024;
// How long one connection may keep the loop before the others with work get their turn.
inline constexpr std::chrono::microseconds ServeSlice{2000};
// How many steps (reply lines, commands taken) go by between two readings of the clock.
inline constexpr unsigned StepsPerClockReading = 8;

// Events from the transport. The slot table and the server must outlive every pending
// RunLater action (pauses and turns refer to both). The commands read the table's shared
// state. None of these runs the event loop, and each returns once the connection waits.
void AcceptConnection(SlotTable& slots, Transport& server, SocketId socket);
void DataArrived(SlotTable& slots, Transport& server, SocketId socket);
// The peer will send nothing more: what it sent is still answered, then the connection closes.
void InputEnded(SlotTable& slots, Transport& server, SocketId socket);
// Some of the connection's output went out to the system.
void OutputWritten(SlotTable& slots, Transport& server, SocketId socket);
void PeerClosed(SlotTable& slots, SocketId socket);

}  // namespace drav

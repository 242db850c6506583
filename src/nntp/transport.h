// What the service core needs of the listening server and the event loop: reads, sends,
// graceful closes, the peer's identity, and letting pending events run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace drav {

// A connection's handle; never reused while the program runs, so a handler that outlives
// its connection can never reach a newer one.
using SocketId = std::uint64_t;

class Transport {
 public:
  virtual ~Transport() = default;
  // Reads up to count bytes; 0 when nothing is waiting, the peer has closed, or on an error.
  virtual std::size_t Read(SocketId socket, char* buffer, std::size_t count) = 0;
  // Bytes waiting to be read on the connection.
  virtual std::size_t BytesWaiting(SocketId socket) = 0;
  // Sends up to count bytes; gives how many were taken (fewer when only part fitted, 0 when
  // nothing could be taken now or on an error).
  virtual std::size_t Send(SocketId socket, const char* data, std::size_t count) = 0;
  // Closes one client gracefully (what was sent is still delivered), without a close event.
  virtual void CloseClient(SocketId socket) = 0;
  // The peer's address in text form, empty when unknown.
  virtual std::string PeerAddress(SocketId socket) = 0;
  // The peer's forward-confirmed host name; the address when there is none.
  virtual std::string PeerHostName(SocketId socket) = 0;
  // Lets pending events run; with waitForMore, blocks until at least one event has run.
  virtual void LetEventsRun(bool waitForMore = false) = 0;
  // Runs the action once after the given number of milliseconds, on the one thread.
  virtual void RunLater(int milliseconds, std::function<void()> action) = 0;
};

}  // namespace drav

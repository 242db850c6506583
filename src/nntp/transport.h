// What the service core needs of the listening server and the event loop: reads, sends that
// never block, graceful closes, the peer's identity, encryption, timers and the loop's clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace drav {

// A connection's handle; never reused while the program runs, so a handler that outlives
// its connection can never reach a newer one.
using SocketId = std::uint64_t;

// The events a transport raises (see connection_events.h): accepted, data arrived, the end
// of the peer's input, output written, and closed. None is raised from inside a call below.
class Transport {
 public:
  virtual ~Transport() = default;
  // Reads up to count of the bytes received and not yet read; 0 when none are waiting.
  virtual std::size_t Read(SocketId socket, char* buffer, std::size_t count) = 0;
  // Bytes waiting to be read on the connection.
  virtual std::size_t BytesWaiting(SocketId socket) = 0;
  // Takes up to count bytes to send; gives how many were taken (fewer when only part fitted
  // within the connection's bound on waiting output, 0 when nothing fits or on an error).
  virtual std::size_t Send(SocketId socket, const char* data, std::size_t count) = 0;
  // Bytes taken and not yet handed to the system.
  virtual std::size_t BytesToWrite(SocketId socket) = 0;
  // Closes one client gracefully (what was taken is still delivered), without a close event.
  virtual void CloseClient(SocketId socket) = 0;
  // The peer's address in text form, empty when unknown.
  virtual std::string PeerAddress(SocketId socket) = 0;
  // The peer's forward-confirmed host name; the address when there is none.
  virtual std::string PeerHostName(SocketId socket) = 0;
  // True when the connection is encrypted: accepted on the TLS port, or after StartTls.
  virtual bool Encrypted(SocketId socket) = 0;
  // Begins TLS on a plain connection once what was taken to send has gone out in the clear
  // (the reply that announced it). Bytes received and not yet read are dropped, never taken
  // as commands; what the peer sends next is its side of the handshake. False when TLS is
  // not configured, or the connection is gone or already encrypted.
  virtual bool StartTls(SocketId socket) = 0;
  // Runs the action once after the given number of milliseconds, from the event loop.
  virtual void RunLater(int milliseconds, std::function<void()> action) = 0;
  // The event loop's monotonic clock in milliseconds, on which RunLater's delays count.
  virtual std::int64_t MonotonicMs() = 0;
};

}  // namespace drav

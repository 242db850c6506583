// The byte channel of one client connection behind one interface: the socket itself, or the
// TLS layer on it; each call moves what the socket lets it without blocking and says why it stopped.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace drav {

// How one call of a channel ended.
enum class ChannelState {
  Moved,       // bytes went through (a handshake or a close alert: it has ended)
  Blocked,     // the socket has nothing for it now: wait for the same readiness again
  WantsRead,   // the TLS layer waits for bytes from the peer first
  WantsWrite,  // the TLS layer waits for room to send first
  Ended,       // the peer's end of input
  Broken,      // the connection failed: error is the system's code, text the TLS reason if any
};

struct ChannelStep {
  ChannelStep(ChannelState state, std::size_t bytes = 0, int error = 0, std::string text = {})
      : state(state), bytes(bytes), error(error), text(std::move(text)) {}
  ChannelState state;
  std::size_t bytes;
  int error;
  std::string text;
};

class SocketChannel {
 public:
  virtual ~SocketChannel() = default;
  // Reads up to count bytes of the peer's (clear) text.
  virtual ChannelStep Receive(char* buffer, std::size_t count) = 0;
  // Sends up to count bytes; the TLS layer may be handed the same bytes from a moved buffer,
  // and at least as many, when a send has to be repeated.
  virtual ChannelStep Transmit(const char* data, std::size_t count) = 0;
  // One step of the channel's opening; Moved once it has ended (at once for the socket).
  virtual ChannelStep Handshake() = 0;
  // Says the end of the sending side inside the channel (TLS's close alert); Moved once said.
  virtual ChannelStep SayClose() = 0;
  // Clear text the channel already holds, which no readiness of the socket will report.
  virtual bool HoldsInput() const = 0;
  virtual bool Encrypts() const = 0;
};

// The socket's own bytes, without any layer.
std::unique_ptr<SocketChannel> OpenPlainChannel(int descriptor);

}  // namespace drav

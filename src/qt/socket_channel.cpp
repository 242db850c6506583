// The plain channel of a connection: non-blocking recv and send on the socket, a peer that
// went away seen as a failed send, never as SIGPIPE.
#include "qt/socket_channel.h"

#include <sys/socket.h>

#include <cerrno>

namespace drav {

namespace {

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

class PlainChannel : public SocketChannel {
 public:
  explicit PlainChannel(int descriptor) : descriptor_(descriptor) {}

  ChannelStep Receive(char* buffer, std::size_t count) override {
    for (;;) {
      const ssize_t got = ::recv(descriptor_, buffer, count, 0);
      if (got > 0) return {ChannelState::Moved, static_cast<std::size_t>(got)};
      if (got == 0) return {ChannelState::Ended};
      if (errno != EINTR) return Failed();
    }
  }

  ChannelStep Transmit(const char* data, std::size_t count) override {
    for (;;) {
      const ssize_t put = ::send(descriptor_, data, count, MSG_NOSIGNAL);
      if (put >= 0) return {ChannelState::Moved, static_cast<std::size_t>(put)};
      if (errno != EINTR) return Failed();
    }
  }

  ChannelStep Handshake() override { return {ChannelState::Moved}; }
  ChannelStep SayClose() override { return {ChannelState::Moved}; }
  bool HoldsInput() const override { return false; }
  bool Encrypts() const override { return false; }

 private:
  static ChannelStep Failed() {
    if (WouldBlock(errno)) return {ChannelState::Blocked};
    return {ChannelState::Broken, 0, errno};
  }
  int descriptor_;
};

}  // namespace

std::unique_ptr<SocketChannel> OpenPlainChannel(int descriptor) {
  return std::make_unique<PlainChannel>(descriptor);
}

}  // namespace drav

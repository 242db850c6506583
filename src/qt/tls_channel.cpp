// The TLS channel of a connection on OpenSSL: reads, writes a record at a time, the handshake
// and the close alert, each without blocking and without SIGPIPE at a peer that has gone.
#include "qt/tls_channel.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>

namespace drav {

namespace {

// Clear-text bytes one TLS write takes at most: one record's worth.
constexpr std::size_t TlsWriteChunk = 16 * 1024;

// The TLS library writes with write(), which raises SIGPIPE at a peer that has gone (the
// plain sends say MSG_NOSIGNAL). A TLS call runs with SIGPIPE held, and one it raised is
// taken back, so that the call fails with EPIPE instead of ending the process.
template <typename Call>
int WithoutSigpipe(Call call) {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &pipe, &previous);
  ERR_clear_error();
  errno = 0;
  const int result = call();
  const int error = errno;
  sigpending(&pending);
  if (!pendingBefore && sigismember(&pending, SIGPIPE) == 1) {
    const timespec now{0, 0};
    sigtimedwait(&pipe, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return result;
}

class TlsChannel : public SocketChannel {
 public:
  explicit TlsChannel(SSL* tls) : tls_(tls) {}
  ~TlsChannel() override { SSL_free(tls_); }
  TlsChannel(const TlsChannel&) = delete;
  TlsChannel& operator=(const TlsChannel&) = delete;

  // The peer's close alert, and its end of input without one, are its end of input.
  ChannelStep Receive(char* buffer, std::size_t count) override {
    const int want = static_cast<int>(std::min<std::size_t>(count, 1 << 30));
    const int got = WithoutSigpipe([&] { return SSL_read(tls_, buffer, want); });
    if (got > 0) return {ChannelState::Moved, static_cast<std::size_t>(got)};
    const int error = SSL_get_error(tls_, got);
    if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && errno == 0)) return {ChannelState::Ended};
    return Stopped(error);
  }

  ChannelStep Transmit(const char* data, std::size_t count) override {
    const int want = static_cast<int>(std::min(count, TlsWriteChunk));
    const int put = WithoutSigpipe([&] { return SSL_write(tls_, data, want); });
    if (put > 0) return {ChannelState::Moved, static_cast<std::size_t>(put)};
    return Stopped(SSL_get_error(tls_, put));
  }

  // A handshake the peer left without an error of the system's ends with "the peer left".
  ChannelStep Handshake() override {
    const int result = WithoutSigpipe([&] { return SSL_do_handshake(tls_); });
    if (result == 1) return {ChannelState::Moved};
    const int error = SSL_get_error(tls_, result);
    if (error == SSL_ERROR_SYSCALL && errno == 0) return {ChannelState::Broken, 0, EPROTO, "the peer left"};
    return Stopped(error);
  }

  ChannelStep SayClose() override {
    const int result = WithoutSigpipe([&] { return SSL_shutdown(tls_); });
    if (result < 0 && SSL_get_error(tls_, result) == SSL_ERROR_WANT_WRITE) return {ChannelState::WantsWrite};
    ERR_clear_error();
    return {ChannelState::Moved};
  }

  bool HoldsInput() const override { return SSL_has_pending(tls_) == 1; }
  bool Encrypts() const override { return true; }

 private:
  // Where a call that moved nothing stopped: what the layer waits for, or why it failed.
  ChannelStep Stopped(int error) const {
    if (error == SSL_ERROR_WANT_READ) return {ChannelState::WantsRead};
    if (error == SSL_ERROR_WANT_WRITE) return {ChannelState::WantsWrite};
    if (error == SSL_ERROR_SYSCALL && errno != 0) return {ChannelState::Broken, 0, errno};
    return {ChannelState::Broken, 0, EPROTO, TakeTlsError()};
  }
  SSL* tls_;
};

}  // namespace

std::unique_ptr<SocketChannel> OpenTlsChannel(const TlsContext& context, int descriptor, std::string& problem) {
  SSL* tls = context ? SSL_new(context.get()) : nullptr;
  if (tls == nullptr || SSL_set_fd(tls, descriptor) != 1) {
    SSL_free(tls);
    problem = TakeTlsError();
    return nullptr;
  }
  SSL_set_accept_state(tls);
  return std::make_unique<TlsChannel>(tls);
}

}  // namespace drav

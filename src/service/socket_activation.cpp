// Socket activation by hand: the environment read and cleared as systemd's sd_listen_fds
// does, and the passed descriptor kept from children by close-on-exec.
#include "service/socket_activation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace drav {

namespace {

constexpr int FirstPassedDescriptor = 3;

// The variable as a positive number; 0 when it is absent or not a number.
long PositiveVariable(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end == '\0' && value > 0 ? value : 0;
}

}  // namespace

int TakePassedListeningSocket() {
  const bool forThisProcess = PositiveVariable("LISTEN_PID") == static_cast<long>(getpid());
  const long count = PositiveVariable("LISTEN_FDS");
  for (const char* name : {"LISTEN_PID", "LISTEN_FDS", "LISTEN_FDNAMES"}) unsetenv(name);
  if (!forThisProcess || count < 1) return -1;
  const int flags = fcntl(FirstPassedDescriptor, F_GETFD);
  if (flags < 0) return -1;
  fcntl(FirstPassedDescriptor, F_SETFD, flags | FD_CLOEXEC);
  return FirstPassedDescriptor;
}

}  // namespace drav

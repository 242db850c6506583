// Taking the listening socket a service manager passed: only a socket meant for this process
// counts, and the variables are gone afterwards either way, so no child takes them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "service/socket_activation.h"

namespace drav {
namespace {

const std::string OwnPid = std::to_string(getpid());

void ExpectVariablesGone() {
  for (const char* name : {"LISTEN_PID", "LISTEN_FDS", "LISTEN_FDNAMES"}) {
    EXPECT_EQ(getenv(name), nullptr) << name;
  }
}

TEST(SocketActivation, TakesNoSocketMeantForAnotherProcessOrNone) {
  struct Case {
    const char* name;
    const char* pid;  // null for unset
    const char* fds;
  };
  const std::string otherPid = std::to_string(getpid() + 1);
  const Case cases[] = {
      {"nothing passed", nullptr, nullptr},
      {"another process's", otherPid.c_str(), "1"},
      {"no descriptor", OwnPid.c_str(), "0"},
      {"count not a number", OwnPid.c_str(), "one"},
      {"pid not a number", "self", "1"},
      {"no pid", nullptr, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pid != nullptr) setenv("LISTEN_PID", c.pid, 1);
    if (c.fds != nullptr) setenv("LISTEN_FDS", c.fds, 1);
    setenv("LISTEN_FDNAMES", "nntp", 1);
    EXPECT_EQ(TakePassedListeningSocket(), -1);
    ExpectVariablesGone();
  }
}

TEST(SocketActivation, TakesDescriptorThreeWhenPassedToThisProcess) {
  // Whatever the test program has at descriptor 3 is put aside and given back at the end.
  const int saved = fcntl(3, F_GETFD) >= 0 ? fcntl(3, F_DUPFD_CLOEXEC, 10) : -1;
  const int listening = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  // The lowest free descriptor may be 3 itself.
  if (listening != 3) {
    ASSERT_EQ(dup2(listening, 3), 3);
    close(listening);
  }
  setenv("LISTEN_PID", OwnPid.c_str(), 1);
  setenv("LISTEN_FDS", "1", 1);
  EXPECT_EQ(TakePassedListeningSocket(), 3);
  ExpectVariablesGone();
  // Kept from the programs a child would run.
  EXPECT_NE(fcntl(3, F_GETFD) & FD_CLOEXEC, 0);
  if (saved >= 0) {
    dup2(saved, 3);
    close(saved);
  } else {
    close(3);
  }
}

}  // namespace
}  // namespace drav

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

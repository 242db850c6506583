// The idle and first-command time-outs through the service core on in-memory connections,
// whose clock moves only as the test lets time pass: quiet connections closed, commands and
// replies that keep a connection alive, a peer that stops reading, a silent start (also after
// STARTTLS), and the time-outs turned off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nntp/connection_events.h"
#include "nntp/session.h"
#include "support/ServiceTestSupport.h"
#include "tools/fixtures/MemoryTransport.h"

namespace drav {
namespace {

using fixtures::MemoryTransport;
using test::Lines;
using Strings = std::vector<std::string>;

const char* const TimedOut = "400 idle timeout";

class IdleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetService(slots);
    slots.shared.settings.IdleTimeout = 2;
    slots.shared.log = [this](std::string_view line) { log.emplace_back(line); };
    peer = fake.Accept(slots);
    fake.TakeOutput(peer);
  }

  SlotTable slots;
  MemoryTransport fake;
  Strings log;
  SocketId peer = 0;
};

TEST_F(IdleTest, AQuietConnectionIsToldAndClosedWhenItsTimeIsUp) {
  fake.RunTimersFor(1999);
  EXPECT_TRUE(slots[0].Connected);
  fake.RunTimersFor(1);
  EXPECT_EQ(Lines(fake.TakeOutput(peer)), Strings{TimedOut});
  EXPECT_TRUE(fake.ClosedByServer(peer));
  EXPECT_FALSE(slots[0].Connected);
  EXPECT_EQ(log.back(), "connection closed: slot 1: idle timeout");
  EXPECT_EQ(fake.PendingTimers(), 0u);
}

// Connections that come and go leave no watches behind: a slot keeps one, which checks the
// connection it finds, and a quiet one among them is still closed in time.
TEST_F(IdleTest, ConnectionsThatComeAndGoLeaveOneWatchPerSlot) {
  fake.Arrive(slots, peer, "QUIT\r\n");
  for (int n = 0; n < 100; ++n) {
    const SocketId next = fake.Accept(slots);
    fake.RunTimersFor(10);
    fake.Arrive(slots, next, "QUIT\r\n");
  }
  EXPECT_EQ(fake.PendingTimers(), 1u);
  const SocketId quiet = fake.Accept(slots);
  fake.TakeOutput(quiet);
  fake.RunTimersFor(1999);
  EXPECT_TRUE(slots[0].Connected);
  fake.RunTimersFor(1);
  EXPECT_EQ(Lines(fake.TakeOutput(quiet)), Strings{TimedOut});
  EXPECT_FALSE(slots[0].Connected);
}

TEST_F(IdleTest, EachCommandStartsTheCountAgainButABlankLineDoesNot) {
  fake.RunTimersFor(1500);
  fake.Arrive(slots, peer, "LIST EXTENSIONS\r\n");
  fake.RunTimersFor(1000);
  fake.Arrive(slots, peer, "\r\n");
  fake.RunTimersFor(999);
  EXPECT_EQ(Lines(fake.TakeOutput(peer)), Strings{"501 syntax error"});
  fake.RunTimersFor(1);
  EXPECT_EQ(Lines(fake.TakeOutput(peer)), Strings{TimedOut});
  // One watch per connection, however many commands it sent.
  EXPECT_EQ(fake.PendingTimers(), 0u);
}

TEST_F(IdleTest, APeerReadingALongReplyIsNeverIdleButOneThatStopsReadingIs) {
  fake.Peer(peer).sendLimit = 4;
  fake.Arrive(slots, peer, "NEWGROUPS\r\n");
  // A few bytes every 1.5 s: three times the time-out passes while the reply goes out.
  for (int i = 0; i < 4; ++i) {
    fake.RunTimersFor(1500);
    ASSERT_TRUE(slots[0].Busy);
    fake.Drain(slots, peer);
  }
  for (int i = 0; i < 100 && (slots[0].Busy || !slots[0].Unsent.empty()); ++i) fake.Drain(slots, peer);
  EXPECT_EQ(Lines(fake.TakeOutput(peer)), (Strings{"231 list of new newsgroups follows", "."}));

  fake.Arrive(slots, peer, "NEWGROUPS\r\n");
  fake.RunTimersFor(1999);
  EXPECT_TRUE(slots[0].Connected);
  fake.RunTimersFor(1);
  EXPECT_FALSE(slots[0].Connected);
  EXPECT_EQ(log.back(), "connection closed: slot 1: idle timeout");
  // No status line inside the reply that stopped half-way.
  EXPECT_EQ(fake.TakeOutput(peer), "231 list");
}

TEST_F(IdleTest, TheCountStartsAgainWhenAPausingCommandHasAnswered) {
  // A failed log-in is answered after a pause of one second.
  slots.shared.settings.UsersFile = "/etc/drav/users";
  slots.shared.users = {{"olga", "$6$salt$hash"}};
  fake.RunTimersFor(1000);
  fake.Arrive(slots, peer, "AUTHINFO USER olga\r\nAUTHINFO PASS wrong\r\n");
  EXPECT_EQ(Lines(fake.TakeOutput(peer)), Strings{"381 password required"});
  fake.RunTimersFor(1000);
  EXPECT_EQ(Lines(fake.TakeOutput(peer)), Strings{"481 authentication failed"});
  fake.RunTimersFor(1999);
  EXPECT_TRUE(slots[0].Connected);
  fake.RunTimersFor(1);
  EXPECT_EQ(Lines(fake.TakeOutput(peer)), Strings{TimedOut});
}

TEST_F(IdleTest, ZeroTurnsTheTimeOutOff) {
  slots.shared.settings.IdleTimeout = 0;
  slots.shared.settings.FirstCommandTimeout = 0;
  PeerClosed(slots, peer);
  fake.RunTimers();
  peer = fake.Accept(slots);
  EXPECT_EQ(fake.PendingTimers(), 0u);
  EXPECT_TRUE(slots[0].Connected);
}

// A connection that begins no command within the first-command time-out is closed, however
// long the idle time-out; one that has begun a command is governed by the idle time-out.
class FirstCommandTest : public IdleTest {
 protected:
  void SetUp() override {
    IdleTest::SetUp();
    slots.shared.settings.IdleTimeout = 10;
    slots.shared.settings.FirstCommandTimeout = 1;
    slots.shared.tlsReady = true;
    PeerClosed(slots, peer);
    fake.RunTimers();
    log.clear();
  }

  // Lets the time pass and tells whether the connection was closed at its end, and not
  // a millisecond before.
  ::testing::AssertionResult ClosedAfter(SocketId socket, long long milliseconds) {
    fake.RunTimersFor(milliseconds - 1);
    if (fake.ClosedByServer(socket)) return ::testing::AssertionFailure() << "closed too early";
    fake.RunTimersFor(1);
    if (!fake.ClosedByServer(socket)) return ::testing::AssertionFailure() << "still open";
    return ::testing::AssertionSuccess();
  }
};

TEST_F(FirstCommandTest, ASilentStartIsClosedAtTheFirstCommandTime) {
  const SocketId silent = fake.Accept(slots);
  fake.TakeOutput(silent);
  // Blank lines are no command.
  fake.Arrive(slots, silent, "\r\n\r\n");
  EXPECT_TRUE(ClosedAfter(silent, 1000));
  EXPECT_EQ(Lines(fake.TakeOutput(silent)), Strings{TimedOut});
  EXPECT_EQ(log.back(), "connection closed: slot 1: first command timeout");
}

TEST_F(FirstCommandTest, AfterTheFirstCommandTheIdleTimeOutGoverns) {
  const SocketId talker = fake.Accept(slots);
  fake.RunTimersFor(900);
  fake.Arrive(slots, talker, "DATE\r\n");
  fake.TakeOutput(talker);
  EXPECT_TRUE(ClosedAfter(talker, 10000));
  EXPECT_EQ(log.back(), "connection closed: slot 1: idle timeout");
}

// STARTTLS starts the connection afresh: its handshake and its first command over TLS have
// the first-command time again, counted from the moment TLS begins.
TEST_F(FirstCommandTest, StartTlsStartsTheCountAfresh) {
  const SocketId peer = fake.Accept(slots);
  fake.RunTimersFor(900);
  fake.Arrive(slots, peer, "STARTTLS\r\n");
  EXPECT_EQ(Lines(fake.TakeOutput(peer)).back(), "382 continue with TLS negotiation");
  ASSERT_TRUE(fake.Peer(peer).encrypted);
  EXPECT_TRUE(ClosedAfter(peer, 1000));
  EXPECT_EQ(log.back(), "connection closed: slot 1: first command timeout");

  const SocketId reader = fake.Accept(slots);
  fake.Arrive(slots, reader, "STARTTLS\r\n");
  fake.RunTimersFor(900);
  fake.Arrive(slots, reader, "DATE\r\n");
  fake.RunTimersFor(5000);
  EXPECT_FALSE(fake.ClosedByServer(reader));
}

TEST_F(FirstCommandTest, TheShorterTimeOutCloses) {
  slots.shared.settings.IdleTimeout = 0;
  EXPECT_TRUE(ClosedAfter(fake.Accept(slots), 1000));
  slots.shared.settings.IdleTimeout = 2;
  slots.shared.settings.FirstCommandTimeout = 5;
  EXPECT_TRUE(ClosedAfter(fake.Accept(slots), 2000));
  EXPECT_EQ(log.back(), "connection closed: slot 1: idle timeout");
  slots.shared.settings.FirstCommandTimeout = 0;
  EXPECT_TRUE(ClosedAfter(fake.Accept(slots), 2000));
}

}  // namespace
}  // namespace drav

// Connection lifecycle through the transport in memory: greeting and access masks, the slot
// table's eight places and the ninth connection, QUIT, peer closes and MODE READER.
#include <gtest/gtest.h>

#include "nntp/slots.h"
#include "nntp/connection_events.h"
#include "nntp/session.h"
#include "support/ServiceTestSupport.h"
#include "tools/fixtures/MemoryTransport.h"
#include "core/settings.h"

namespace drav {
namespace {

using fixtures::MemoryTransport;
using test::Lines;
using Strings = std::vector<std::string>;

const std::string Welcome200 = test::Greeting(true, 1);
const std::string Welcome201 = test::Greeting(false, 1);
const char* const Refusal = "550 You are not allowed to use this server. Bye!";

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetService(slots); }
  SlotTable slots;
  MemoryTransport fake;
};

struct MaskCase {
  const char* name;
  // True matches the masks against the host name, false against the address. That is why the post
  // mask "localhost" gives 200 in the first case and 201 in the second.
  bool useFqdn;
  const char* allow;
  const char* deny;
  const char* post;
  const char* address;
  const char* host;
  // The first line also sets the expected PostAllowed: true for Welcome200, false for Welcome201.
  Strings greeting;
  bool served;
};

TEST_F(SessionTest, GreetingFollowsTheAccessMasks) {
  const MaskCase cases[] = {
      {"defaults, local name", true, "*", "", "localhost", "127.0.0.1", "localhost",
       {Welcome200}, true},
      {"defaults, matched on the address", false, "*", "", "localhost", "127.0.0.1",
       "localhost", {Welcome201}, true},
      {"post mask on the address", false, "*", "", "127.0.0.*", "127.0.0.1", "localhost",
       {Welcome200}, true},
      {"empty allow list", true, "", "", "localhost", "127.0.0.1", "localhost",
       {Welcome201, Refusal}, false},
      {"allowed and denied", true, "*", "*.evil.example", "*", "192.0.2.7", "a.evil.example",
       {Welcome201, Refusal}, false},
      {"second of several masks", false, "10.*;;127.0.0.1", "", "", "127.0.0.1", "localhost",
       {Welcome201}, true},
      {"a blank belongs to the mask", true, " localhost", "", "localhost", "127.0.0.1",
       "localhost", {Welcome201, Refusal}, false},
      {"host masks ignore letter case", true, "LOCALHOST", "", "", "127.0.0.1", "localhost",
       {Welcome201}, true},
      {"no peer address", true, "*", "", "localhost", "", "", {Welcome201}, true},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty table, otherwise a slot still held by the previous case would
    // change the 1/8 and slots[0] would not be the peer under test.
    test::ResetService(slots);
    slots.shared.settings.UseFQDN = c.useFqdn;
    slots.shared.settings.AllowAddrMask = c.allow;
    slots.shared.settings.DenyAddrMask = c.deny;
    slots.shared.settings.PostAddrMask = c.post;
    const SocketId peer = fake.Accept(slots, c.address, c.host);
    EXPECT_EQ(Lines(fake.TakeOutput(peer)), c.greeting);
    EXPECT_EQ(fake.ClosedByServer(peer), !c.served);
    EXPECT_EQ(slots[0].Connected, c.served);
    // Address and host are expected even for refused peers, whose slot keeps them after the close.
    EXPECT_EQ(slots[0].PeerIP, c.address);
    EXPECT_EQ(slots[0].PeerHost, c.host);
    EXPECT_EQ(slots[0].PostAllowed, c.greeting[0] == Welcome200);
  }
}

TEST_F(SessionTest, EightSlotsThenTheNinthIsTurnedAway) {
  std::vector<SocketId> peers;
  for (int i = 1; i <= 8; ++i) {
    peers.push_back(fake.Accept(slots, "192.0.2." + std::to_string(i)));
    const Strings greeting = Lines(fake.TakeOutput(peers.back()));
    ASSERT_EQ(greeting.size(), 1u);
    EXPECT_TRUE(greeting[0].ends_with(" " + std::to_string(i) + "/8")) << greeting[0];
  }
  const SocketId ninth = fake.Accept(slots);
  EXPECT_EQ(Lines(fake.TakeOutput(ninth)), Strings{"400 too many connections, try again later"});
  EXPECT_TRUE(fake.ClosedByServer(ninth));
  fake.Arrive(slots, ninth, "LIST\r\n");
  EXPECT_EQ(fake.TakeOutput(ninth), "");

  PeerClosed(slots, peers[2]);
  EXPECT_FALSE(slots[2].Connected);
  const SocketId next = fake.Accept(slots);
  EXPECT_TRUE(fake.TakeOutput(next).ends_with(" 3/8\r\n"));
  EXPECT_EQ(SlotForSocket(slots, next), &slots[2]);
  EXPECT_EQ(SlotForSocket(slots, peers[2]), nullptr);
}

TEST_F(SessionTest, QuitAnswersAndClosesAndIgnoresWhatFollows) {
  const SocketId peer = fake.Accept(slots);
  fake.TakeOutput(peer);
  // Both lines arrive in one chunk, so the close on QUIT must also discard input that has already
  // been received.
  fake.Arrive(slots, peer, "quit\r\nLIST EXTENSIONS\r\n");
  EXPECT_EQ(Lines(fake.TakeOutput(peer)), Strings{"205 bored. bye!"});
  EXPECT_TRUE(fake.ClosedByServer(peer));
  EXPECT_FALSE(slots[0].Connected);
  EXPECT_EQ(slots[0].LastCommand, "");
}

// Unlike QUIT, which leaves LastCommand empty, FreeAllSlots clears Connected but leaves the last
// command and the slot number readable.
TEST_F(SessionTest, StopFreesEverySlotButKeepsWhatTheGridShows) {
  const SocketId peer = fake.Accept(slots);
  fake.Arrive(slots, peer, "LIST EXTENSIONS\r\n");
  FreeAllSlots(slots);
  EXPECT_FALSE(slots[0].Connected);
  EXPECT_EQ(slots[0].LastCommand, "LIST EXTENSIONS");
  EXPECT_EQ(slots[0].SlotNo, 1);
}

// MODE READER answers at once, with the connection's posting right; the lines after it are
// answered in their order.
TEST_F(SessionTest, ModeReaderAnswersAtOnce) {
  const SocketId first = fake.Accept(slots);
  slots.shared.settings.PostAddrMask = "nobody";
  const SocketId second = fake.Accept(slots);
  fake.TakeOutput(first);
  fake.TakeOutput(second);

  fake.Arrive(slots, first, "MODE READER\r\nLIST EXTENSIONS\r\nNEWGROUPS\r\n");
  fake.Arrive(slots, second, "mode reader\r\n");
  EXPECT_EQ(Lines(fake.TakeOutput(first)),
            (Strings{"200 Ok", "501 syntax error", "231 list of new newsgroups follows", "."}));
  EXPECT_EQ(Lines(fake.TakeOutput(second)), Strings{"201 Ok"});
  EXPECT_FALSE(slots[0].Busy);
}

TEST_F(SessionTest, LinesThatArriveDuringTheGreetingWaitForIt) {
  const SocketId peer = fake.Connect();
  // A small send limit keeps the greeting from going out whole, and the command is fed before the
  // accept so that it is already waiting.
  fake.Peer(peer).sendLimit = 10;
  fake.Feed(peer, "LIST EXTENSIONS\r\n");
  AcceptConnection(slots, fake, peer);
  // Nothing may be read while the greeting is still going out.
  EXPECT_EQ(fake.Peer(peer).readPos, 0u);
  // The bound of 100 drains turns a stalled send into a failed comparison below instead of an
  // endless loop.
  for (int i = 0; i < 100 && !fake.Peer(peer).output.ends_with("error\r\n"); ++i) fake.Drain(slots, peer);
  EXPECT_EQ(Lines(fake.TakeOutput(peer)), (Strings{Welcome200, "501 syntax error"}));
}

}  // namespace
}  // namespace drav

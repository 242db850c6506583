// The limits on connections through the service core on in-memory connections: how many one
// address (an IPv6 peer by its /64) may hold, how many slots the setting offers, and what a
// change of that setting does to connections already served.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nntp/address_group.h"
#include "nntp/connection_events.h"
#include "nntp/session.h"
#include "nntp/slots.h"
#include "support/ServiceTestSupport.h"
#include "tools/fixtures/MemoryTransport.h"

namespace drav {
namespace {

using fixtures::MemoryTransport;
using test::Lines;
using Strings = std::vector<std::string>;

const char* const TooMany = "400 too many connections, try again later";

TEST(AddressGroup, IPv4ByItselfIPv6ByItsNetwork) {
  const struct {
    const char* address;
    const char* group;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"192.0.2.77", "192.0.2.77"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::9", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::9", "2001:db8:1:3::/64"},
      {"::1", "::/64"},
      {"fe80::1%eth0", "fe80::/64"},
      {"", ""},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressGroup(c.address), c.group) << c.address;
}

class LimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetService(slots);
    slots.shared.log = [this](std::string_view line) { log.emplace_back(line); };
  }

  // A connection's greeting, or what it was told instead.
  std::string Connect(const std::string& address, SocketId* socket = nullptr) {
    const SocketId peer = fake.Accept(slots, address, address);
    if (socket != nullptr) *socket = peer;
    const Strings lines = Lines(fake.TakeOutput(peer));
    return lines.empty() ? std::string() : lines.front();
  }
  static bool Greeting(const std::string& line) { return line.starts_with("20"); }

  SlotTable slots;
  MemoryTransport fake;
  Strings log;
};

// Silent connections from one address fill its share, not the table: others are served.
TEST_F(LimitsTest, OneAddressHoldsItsShareAndOthersAreStillServed) {
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Greeting(Connect("192.0.2.1")));
  SocketId refused = 0;
  EXPECT_EQ(Connect("192.0.2.1", &refused), TooMany);
  EXPECT_TRUE(fake.ClosedByServer(refused));
  EXPECT_EQ(log.back(),
            "connection refused: peer 192.0.2.1: too many connections from 192.0.2.1 (ConnectionsPerAddress 4)");
  SocketId other = 0;
  EXPECT_TRUE(Greeting(Connect("192.0.2.2", &other)));
  fake.Arrive(slots, other, "DATE\r\n");
  EXPECT_TRUE(fake.TakeOutput(other).starts_with("111 "));

  // A connection that ends gives its address the room back.
  PeerClosed(slots, slots[0].Socket);
  EXPECT_TRUE(Greeting(Connect("192.0.2.1")));
  EXPECT_EQ(Connect("192.0.2.1"), TooMany);
}

TEST_F(LimitsTest, AnIPv6PeerIsCountedByItsNetwork) {
  slots.shared.settings.ConnectionsPerAddress = 2;
  EXPECT_TRUE(Greeting(Connect("2001:db8:5:6::1")));
  EXPECT_TRUE(Greeting(Connect("2001:db8:5:6:ffff::2")));
  EXPECT_EQ(Connect("2001:db8:5:6::3"), TooMany);
  EXPECT_EQ(log.back(), "connection refused: peer 2001:db8:5:6::3: too many connections from 2001:db8:5:6::/64 "
                        "(ConnectionsPerAddress 2)");
  EXPECT_TRUE(Greeting(Connect("2001:db8:5:7::1")));
}

TEST_F(LimitsTest, ZeroLetsOneAddressTakeEverySlot) {
  slots.shared.settings.ConnectionsPerAddress = 0;
  for (int i = 1; i <= 8; ++i) ASSERT_TRUE(Greeting(Connect("192.0.2.1"))) << i;
  EXPECT_EQ(Connect("192.0.2.2"), TooMany);
  EXPECT_EQ(log.back(), "connection refused: peer 192.0.2.2: too many connections");
}

// The table is built as connections need it, up to the setting; the greeting names the
// setting's number of slots.
TEST_F(LimitsTest, TheSlotsSettingIsHowManyAreServed) {
  slots.shared.settings.ConnectionsPerAddress = 0;
  slots.shared.settings.Slots = 300;
  for (int i = 1; i <= 300; ++i) {
    const std::string greeting = Connect("192.0.2.1");
    ASSERT_TRUE(greeting.ends_with(" " + std::to_string(i) + "/300")) << greeting;
  }
  EXPECT_EQ(slots.size(), 300u);
  EXPECT_EQ(Connect("192.0.2.1"), TooMany);
  EXPECT_EQ(slots.size(), 300u);
  EXPECT_EQ(ShownSlotCount(slots), 300);
}

TEST_F(LimitsTest, TheTableIsBuiltOnlyAsFarAsConnectionsNeedIt) {
  slots.shared.settings.Slots = 1024;
  EXPECT_EQ(slots.size(), 8u);
  EXPECT_EQ(ShownSlotCount(slots), 1024);
  for (int i = 1; i <= 10; ++i) ASSERT_TRUE(Greeting(Connect("192.0.2." + std::to_string(i))));
  EXPECT_EQ(slots.size(), 10u);
  // Connections that come and go reuse the lowest slots.
  for (int i = 0; i < 20; ++i) {
    PeerClosed(slots, slots[9].Socket);
    ASSERT_TRUE(Connect("192.0.2.20").ends_with(" 10/1024"));
  }
  EXPECT_EQ(slots.size(), 10u);
}

// A lowered setting leaves the connections beyond it served until they end; their slots
// take no new connection, and the display shows them while they serve.
TEST_F(LimitsTest, ALoweredSettingKeepsTheConnectionsItFinds) {
  std::vector<SocketId> peers(5);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Greeting(Connect("192.0.2." + std::to_string(i + 1), &peers[i])));
  slots.shared.settings.Slots = 2;
  EXPECT_EQ(ShownSlotCount(slots), 5);
  fake.Arrive(slots, peers[4], "DATE\r\n");
  EXPECT_TRUE(fake.TakeOutput(peers[4]).starts_with("111 "));
  EXPECT_EQ(Connect("192.0.2.9"), TooMany);

  PeerClosed(slots, peers[4]);
  EXPECT_EQ(ShownSlotCount(slots), 4);
  PeerClosed(slots, peers[2]);
  PeerClosed(slots, peers[3]);
  EXPECT_EQ(ShownSlotCount(slots), 2);
  EXPECT_EQ(Connect("192.0.2.9"), TooMany);
  PeerClosed(slots, peers[0]);
  SocketId next = 0;
  EXPECT_TRUE(Connect("192.0.2.9", &next).ends_with(" 1/2"));
  EXPECT_EQ(SlotForSocket(slots, next), &slots[0]);
  EXPECT_EQ(SlotForSocket(slots, peers[0]), nullptr);

  // Raised again: the slots already built are taken first, lowest number first.
  slots.shared.settings.Slots = 8;
  EXPECT_TRUE(Connect("192.0.2.10").ends_with(" 3/8"));
}

}  // namespace
}  // namespace drav

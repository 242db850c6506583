// Access checks at accept: allow, deny and post masks matched against the host name or the
// dotted address, and a refused peer whose bytes never reach a command handler.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "nntp/connection_events.h"
#include "nntp/session.h"
#include "support/ServiceTestSupport.h"
#include "tools/fixtures/MemoryTransport.h"
#include "core/settings.h"

namespace drav {
namespace {

using fixtures::MemoryTransport;
using test::Greeting;
using test::Lines;

const std::string Refusal = "550 You are not allowed to use this server. Bye!";


struct AccessCase {
  const char* name;
  bool useFqdn;
  const char* allow;
  const char* deny;
  const char* post;
  const char* address;
  const char* host;  // what the listener gives: a forward-confirmed name or the address
  bool served;
  bool mayPost;
};

// Tests show a case by its name.
void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

const AccessCase Cases[] = {
    {"defaults, name localhost", true, "*", "", "localhost", "127.0.0.1", "localhost", true, true},
    {"defaults, key is the address", false, "*", "", "localhost", "127.0.0.1", "localhost", true, false},
    {"unconfirmed name stands as the address", true, "*", "", "localhost", "127.0.0.1", "127.0.0.1", true, false},
    {"post mask on the address", false, "*", "", "127.0.0.1", "127.0.0.1", "localhost", true, true},
    {"post mask on the name ignored without FQDN", false, "*", "", "localhost;news.example.org", "10.0.0.5",
     "news.example.org", true, false},
    {"empty allow mask allows nobody", true, "", "", "*", "127.0.0.1", "localhost", false, false},
    {"allow by name", true, "*.example.org", "", "", "10.0.0.5", "news.example.org", true, false},
    {"allow by name, key is the address", false, "*.example.org", "", "", "10.0.0.5", "news.example.org", false,
     false},
    {"deny by name", true, "*", "*.bad.org", "*", "10.0.0.6", "evil.bad.org", false, false},
    {"deny by name, key is the address", false, "*", "*.bad.org", "*", "10.0.0.6", "evil.bad.org", true, true},
    {"allow and deny both match", false, "10.*", "10.0.0.*", "*", "10.0.0.7", "x.example.org", false, false},
    {"second allow field", false, "192.168.*;10.*", "", "10.0.*", "10.0.3.4", "h", true, true},
    {"second deny field", false, "*", "172.16.*;10.0.0.8", "*", "10.0.0.8", "h", false, false},
    {"blank before a mask is part of it", false, " *", "", "*", "127.0.0.1", "localhost", false, false},
    {"allow by name in other letter case", true, "*.Example.ORG", "", "", "10.0.0.5", "news.example.org", true,
     false},
    {"post mask in capitals grants posting", true, "*", "", "LOCALHOST", "127.0.0.1", "localhost", true, true},
    {"deny in capitals refuses", true, "*", "*.BAD.org", "*", "10.0.0.6", "Evil.bad.ORG", false, false},
    {"deny mask ending in a repeated piece", false, "*", "*.1", "*", "127.0.1.1", "h", false, false},
    {"deny mask with a star inside", false, "*", "127.*.1", "*", "127.0.1.1", "h", false, false},
    {"allow mask taking a later occurrence", false, "10.*.1", "", "", "10.1.1.1", "h", true, false},
    {"allow by name at the later occurrence", true, "*.ru", "", "", "10.0.0.9", "host.rugby.ru", true, false},
    {"IPv6 mask in capitals", false, "FE80::*", "", "fe80::*", "fe80::1", "fe80::1", true, true},
    {"no peer address: only * matches", false, "*", "", "127.*", "", "", true, false},
    {"no peer address, allow needs a text", false, "?*", "", "*", "", "", false, false},
    {"IPv6 address", false, "::1", "", "::1", "::1", "::1", true, true},
};

class AccessTest : public testing::TestWithParam<AccessCase> {
 protected:
  void SetUp() override {
    test::ResetService(slots);
    const AccessCase& c = GetParam();
    slots.shared.settings.UseFQDN = c.useFqdn;
    slots.shared.settings.AllowAddrMask = c.allow;
    slots.shared.settings.DenyAddrMask = c.deny;
    slots.shared.settings.PostAddrMask = c.post;
  }
  MemoryTransport fake;
  SlotTable slots;
};

TEST_P(AccessTest, GreetsRefusesAndGrantsPosting) {
  const AccessCase& c = GetParam();
  const SocketId socket = fake.Accept(slots, c.address, c.host);
  const std::vector<std::string> lines = Lines(fake.TakeOutput(socket));
  if (!c.served) {
    EXPECT_EQ(lines, (std::vector<std::string>{Greeting(false, 1), Refusal}));
    EXPECT_TRUE(fake.ClosedByServer(socket));
    EXPECT_FALSE(slots[0].Connected);
    EXPECT_FALSE(slots[0].PostAllowed);
    return;
  }
  EXPECT_EQ(lines, (std::vector<std::string>{Greeting(c.mayPost, 1)}));
  EXPECT_FALSE(fake.ClosedByServer(socket));
  EXPECT_EQ(slots[0].PostAllowed, c.mayPost);
  fake.Arrive(slots, socket, "POST\r\n");
  EXPECT_EQ(Lines(fake.TakeOutput(socket)),
            (std::vector<std::string>{c.mayPost ? "340 posting allowed, continue pls" : "440 posting not allowed"}));
  PeerClosed(slots, socket);
}

INSTANTIATE_TEST_SUITE_P(Masks, AccessTest, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<AccessCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// Bytes a refused peer sent before and after its greeting are never read as commands: the
// slot stays free, no command is recorded, and nothing but the refusal goes out.
TEST(RefusedPeer, NeverReachesACommandHandler) {
  SlotTable slots;
  test::ResetService(slots);
  slots.shared.settings.UseFQDN = false;
  slots.shared.settings.DenyAddrMask = "10.6.6.*";
  MemoryTransport fake;
  const SocketId socket = fake.Connect("10.6.6.6", "evil.example.org");
  fake.Feed(socket, "POST\r\nNewsgroups: A\r\n\r\nbody\r\n.\r\n");
  AcceptConnection(slots, fake, socket);
  fake.Arrive(slots, socket, "LIST\r\nGROUP X\r\nQUIT\r\n");
  EXPECT_EQ(Lines(fake.TakeOutput(socket)), (std::vector<std::string>{Greeting(false, 1), Refusal}));
  EXPECT_TRUE(fake.ClosedByServer(socket));
  for (const Session& slot : slots) {
    EXPECT_FALSE(slot.Connected);
    EXPECT_FALSE(slot.Posting);
    EXPECT_TRUE(slot.LastCommand.empty());
    EXPECT_TRUE(slot.Group.empty());
  }
  // The refused slot is free for the next peer, which is served.
  const SocketId next = fake.Accept(slots, "127.0.0.1", "localhost");
  EXPECT_EQ(Lines(fake.TakeOutput(next)), (std::vector<std::string>{Greeting(false, 1)}));
}

}  // namespace
}  // namespace drav

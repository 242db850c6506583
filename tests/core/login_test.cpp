// AUTHINFO USER and PASS and STARTTLS through the service core on in-memory connections:
// the reply sequences, where a log-in may happen, the pause after a failure, what the log and
// the status grid show, the commands pipelined after STARTTLS, and what CAPABILITIES offers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nntp/cmd_authinfo.h"
#include "nntp/connection_events.h"
#include "nntp/slots.h"
#include "nntp/session.h"
#include "support/ServiceTestSupport.h"
#include "tools/fixtures/MemoryTransport.h"

namespace drav {
namespace {

using fixtures::MemoryTransport;
using test::Lines;
using Strings = std::vector<std::string>;

const UserEntry Olga{"olga", test::SecretWordHash};

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetService(slots);
    slots.shared.settings.UsersFile = "/etc/drav/users";
    slots.shared.settings.PostAddrMask = "nobody";
    slots.shared.users = {Olga};
    slots.shared.log = [this](std::string_view line) { log.emplace_back(line); };
  }

  // A connection whose greeting has been read.
  SocketId Connect(const std::string& address = "127.0.0.1", bool encrypted = false) {
    const SocketId peer = fake.Accept(slots, address, address, encrypted);
    fake.TakeOutput(peer);
    return peer;
  }

  // Sends each line by itself and lets its pauses pass; gives every reply line.
  Strings Converse(SocketId peer, const Strings& commands) {
    Strings replies;
    for (const std::string& command : commands) {
      fake.Arrive(slots, peer, command + "\r\n");
      fake.RunTimersFor(1000);
      for (const std::string& line : Lines(fake.TakeOutput(peer))) replies.push_back(line);
    }
    return replies;
  }

  SlotTable slots;
  MemoryTransport fake;
  Strings log;
};

const char* const Password = "381 password required";
const char* const Accepted = "281 authentication accepted";
const char* const Failed = "481 authentication failed";
const char* const OutOfSequence = "482 authentication commands issued out of sequence";
const char* const Syntax = "501 syntax error";

struct LoginCase {
  const char* name;
  const char* address;
  bool encrypted;
  const char* usersFile;
  Strings commands;
  Strings replies;
  bool closed;
};

TEST_F(LoginTest, SequencesAnswerAsRfc4643Says) {
  const LoginCase cases[] = {
      {"log-in over loopback gives the post right", "127.0.0.1", false, "/etc/drav/users",
       {"POST", "AUTHINFO USER olga", "AUTHINFO PASS secret word", "POST"},
       {"440 posting not allowed", Password, Accepted, "340 posting allowed, continue pls"},
       false},
      {"nothing more after a log-in", "::1", false, "/etc/drav/users",
       {"authinfo user olga", "authinfo pass secret word", "AUTHINFO USER olga", "AUTHINFO PASS x", "STARTTLS"},
       {Password, Accepted, "502 already authenticated", "502 already authenticated", "502 command unavailable"},
       false},
      {"PASS needs a USER before it, each time", "127.0.0.1", false, "/etc/drav/users",
       {"AUTHINFO PASS secret word", "AUTHINFO USER olga", "AUTHINFO PASS wrong", "AUTHINFO PASS secret word",
        "AUTHINFO USER nobody", "AUTHINFO USER olga", "AUTHINFO PASS secret word"},
       {OutOfSequence, Password, Failed, OutOfSequence, Password, Password, Accepted}, false},
      {"names and passwords keep their letter case", "127.0.0.1", false, "/etc/drav/users",
       {"AUTHINFO USER OLGA", "AUTHINFO PASS secret word", "AUTHINFO USER olga", "AUTHINFO PASS SECRET WORD"},
       {Password, Failed, Password, Failed}, false},
      {"the third failure closes", "127.0.0.1", false, "/etc/drav/users",
       {"AUTHINFO USER olga", "AUTHINFO PASS a", "AUTHINFO USER ghost", "AUTHINFO PASS b", "AUTHINFO USER olga",
        "AUTHINFO PASS c", "AUTHINFO USER olga"},
       {Password, Failed, Password, Failed, Password, Failed}, true},
      {"in the clear from elsewhere", "192.0.2.7", false, "/etc/drav/users",
       {"AUTHINFO USER olga", "AUTHINFO PASS secret word"},
       {"483 encryption required", "483 encryption required"}, false},
      {"encrypted from elsewhere", "192.0.2.7", true, "/etc/drav/users",
       {"AUTHINFO USER olga", "AUTHINFO PASS secret word", "POST"},
       {Password, Accepted, "340 posting allowed, continue pls"}, false},
      {"no users file", "127.0.0.1", false, "",
       {"AUTHINFO USER olga"}, {"503 authentication not available"}, false},
      {"malformed", "127.0.0.1", false, "/etc/drav/users",
       {"AUTHINFO", "AUTHINFO USER", "AUTHINFO SASL PLAIN", "AUTHINFOUSER olga", "AUTHINFO PASS"},
       {Syntax, Syntax, Syntax, "500 Command not recognized", Syntax}, false},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    slots.shared.settings.UsersFile = c.usersFile;
    const SocketId peer = Connect(c.address, c.encrypted);
    EXPECT_EQ(Converse(peer, c.commands), c.replies);
    EXPECT_EQ(fake.ClosedByServer(peer), c.closed);
    PeerClosed(slots, peer);
  }
}

TEST_F(LoginTest, AFailureIsAnsweredAfterAPauseOfItsOwnConnectionOnly) {
  const SocketId guesser = Connect();
  const SocketId other = Connect();
  fake.Arrive(slots, guesser, "AUTHINFO USER olga\r\nAUTHINFO PASS wrong\r\nLIST EXTENSIONS\r\n");
  EXPECT_EQ(Lines(fake.TakeOutput(guesser)), Strings{Password});
  fake.Arrive(slots, other, "LIST EXTENSIONS\r\n");
  EXPECT_EQ(Lines(fake.TakeOutput(other)), Strings{Syntax});
  fake.RunTimersFor(999);
  EXPECT_EQ(fake.TakeOutput(guesser), "");
  fake.RunTimersFor(1);
  EXPECT_EQ(Lines(fake.TakeOutput(guesser)), (Strings{Failed, Syntax}));
}

TEST_F(LoginTest, APeerGoneDuringThePauseLeavesNothingToAnswer) {
  const SocketId peer = Connect();
  fake.Arrive(slots, peer, "AUTHINFO USER olga\r\nAUTHINFO PASS wrong\r\n");
  fake.TakeOutput(peer);
  PeerClosed(slots, peer);
  // The pause ended with its connection: the slot serves the next one at once, and the
  // pause's timer finds nothing of its own to answer.
  const SocketId next = Connect();
  EXPECT_EQ(SlotForSocket(slots, next), &slots[0]);
  fake.RunTimersFor(1000);
  EXPECT_EQ(fake.TakeOutput(peer), "");
  EXPECT_EQ(fake.TakeOutput(next), "");
  EXPECT_FALSE(slots[0].Busy);
}

TEST_F(LoginTest, NeitherTheLogNorTheStatusGridShowsAPasswordOrAHash) {
  const SocketId peer = Connect();
  Converse(peer, {"AUTHINFO USER olga", "AUTHINFO PASS wrong secret", "AUTHINFO USER ghost",
                  "AUTHINFO PASS ghost secret", "AUTHINFO USER olga", "AUTHINFO PASS secret word"});
  EXPECT_EQ(slots[0].LastCommand, "AUTHINFO");
  EXPECT_EQ(log, (Strings{"connection accepted: slot 1, peer 127.0.0.1", "authentication failed: slot 1, user olga",
                          "authentication failed: slot 1, an unknown user", "authenticated: slot 1, user olga"}));
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("$6$"), std::string::npos) << line;
  }
}

TEST_F(LoginTest, StartTlsDropsWhatWasPipelinedAfterItAndStartsTheSessionAnew) {
  slots.shared.tlsReady = true;
  const SocketId peer = Connect("192.0.2.7");
  slots[0].Group = "FIDO.TEST";
  fake.Arrive(slots, peer, "STARTTLS\r\nAUTHINFO USER olga\r\nQUIT\r\n");
  EXPECT_EQ(Lines(fake.TakeOutput(peer)), Strings{"382 continue with TLS negotiation"});
  EXPECT_TRUE(fake.Peer(peer).encrypted);
  EXPECT_TRUE(slots[0].Encrypted);
  EXPECT_EQ(slots[0].Group, "");
  // The pipelined USER never ran, and a log-in is allowed now.
  EXPECT_EQ(Converse(peer, {"AUTHINFO PASS secret word", "STARTTLS", "AUTHINFO USER olga",
                            "AUTHINFO PASS secret word"}),
            (Strings{OutOfSequence, "502 command unavailable", Password, Accepted}));
  EXPECT_FALSE(fake.ClosedByServer(peer));
}

TEST_F(LoginTest, StartTlsWithoutACertificateIsRefused) {
  const SocketId peer = Connect();
  EXPECT_EQ(Converse(peer, {"STARTTLS", "STARTTLS NOW"}),
            (Strings{"580 can not initiate TLS negotiation", "500 Command not recognized"}));
  EXPECT_FALSE(fake.Peer(peer).encrypted);
}

TEST_F(LoginTest, CapabilitiesOfferWhatTheConnectionCanUse) {
  struct OfferCase {
    const char* name;
    const char* address;
    bool encrypted;
    bool authenticated;
    const char* usersFile;
    bool tlsReady;
    bool authinfo;
    bool startTls;
  };
  const OfferCase cases[] = {
      {"loopback, in the clear", "127.0.0.1", false, false, "/u", true, true, true},
      {"elsewhere, in the clear", "192.0.2.7", false, false, "/u", true, false, true},
      {"elsewhere, encrypted", "192.0.2.7", true, false, "/u", true, true, false},
      {"logged in", "127.0.0.1", false, true, "/u", true, false, false},
      {"no users file, no certificate", "127.0.0.1", false, false, "", false, false, false},
  };
  for (const OfferCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session slot;
    slot.PeerIP = c.address;
    slot.Encrypted = c.encrypted;
    slot.Authenticated = c.authenticated;
    ServiceState state;
    state.settings.UsersFile = c.usersFile;
    state.tlsReady = c.tlsReady;
    EXPECT_EQ(OffersAuthinfoUser(slot, state), c.authinfo);
    EXPECT_EQ(OffersStartTls(slot, state), c.startTls);
  }
}

}  // namespace
}  // namespace drav

// The operator's log as the service core writes it: the lines of one session that connects,
// reads, posts and is refused, and the line of each way a connection or a post is refused.
#include <gtest/gtest.h>
#include <unistd.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/area_list.h"
#include "nntp/connection_events.h"
#include "nntp/session.h"
#include "support/ServiceTestSupport.h"
#include "tools/fixtures/MemoryTransport.h"

namespace drav {
namespace {

namespace fs = std::filesystem;
using fixtures::MemoryTransport;
using Strings = std::vector<std::string>;

// 2001-01-22 00:19:25 on the local clock: packets are named 3A6B7C8D.pkt on.
DaysSince1899 FixedClock() { return EncodeDateTime({2001, 1, 22, 0, 19, 25}); }

const std::string Article = "Newsgroups: fido.test\r\nFrom: Olga <olga@example.org>\r\nSubject: hi\r\n\r\nhello\r\n.\r\n";

class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "drav-log-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir = name;
    test::ResetService(slots);
    logged.clear();
    slots.shared.settings.WorkPath = dir.string() + "/";
    slots.shared.settings.MailerInbound = dir.string() + "/";
    slots.shared.settings.FidoAddress = "2:5020/77";
    slots.shared.settings.PktAddress = "2:5020/77.1";
    slots.shared.areas = std::make_shared<const AreaList>(std::vector<Area>{{"FIDO.TEST", "/bases/fidotest", 'J'}});
    slots.shared.clock = FixedClock;
    slots.shared.log = [this](std::string_view line) { logged.emplace_back(line); };
  }
  void TearDown() override { fs::remove_all(dir); }

  // Sends the bytes as one arrival; the replies are dropped.
  void Send(SocketId socket, const std::string& bytes) {
    server.Arrive(slots, socket, bytes);
    server.TakeOutput(socket);
  }

  fs::path dir;
  SlotTable slots;
  MemoryTransport server;
  Strings logged;
};

TEST_F(EventLogTest, OneSessionThatConnectsReadsPostsAndIsRefused) {
  const SocketId reader = server.Accept(slots, "127.0.0.1", "localhost");
  Send(reader, "LIST\r\nGROUP FIDO.TEST\r\n");
  Send(reader, "POST\r\n" + Article);
  Send(reader, "POST\r\nNewsgroups: no.such.group\r\nSubject: hi\r\n\r\nhello\r\n.\r\n");
  EXPECT_EQ(logged, (Strings{
                        "connection accepted: slot 1, peer localhost (127.0.0.1)",
                        "post accepted: slot 1, areas FIDO.TEST, packet 3A6B7C8D.pkt",
                        "post refused: slot 1: no such newsgroup",
                    }));
}

TEST_F(EventLogTest, EachRefusalSaysWhy) {
  struct RefusalCase {
    const char* name;
    void (*arrange)(SlotTable& slots);
    std::string posted;  // sent after the greeting; empty for none
    std::string line;    // the last line logged
  };
  const RefusalCase cases[] = {
      {"peer not allowed", [](SlotTable& s) { s.shared.settings.DenyAddrMask = "*.example"; }, "",
       "connection refused: peer host.example (192.0.2.7): not allowed"},
      {"posting not allowed", [](SlotTable& s) { s.shared.settings.PostAddrMask = ""; }, "POST\r\n",
       "post refused: slot 1: posting not allowed"},
      // A refusal for a file names the file and the system's error; the reply keeps its text.
      {"packet not written",
       [](SlotTable& s) { s.shared.settings.MailerInbound = "/nonexistent-inbound/"; }, "POST\r\n" + Article,
       "post refused: slot 1: packet not written: cannot create /nonexistent-inbound/drav" +
           std::to_string(::getpid()) + "-2.tmp: No such file or directory"},
      {"work file not written",
       [](SlotTable& s) { s.shared.settings.WorkPath = "/nonexistent-work/"; }, "POST\r\n" + Article,
       "post refused: slot 1: work file not written: cannot create /nonexistent-work/post.msg.1.tmp: No such file "
       "or directory"},
      {"article too long", [](SlotTable&) {},
       "POST\r\nNewsgroups: fido.test\r\n\r\n" + std::string(1100000, 'x') + "\r\n.\r\n",
       "post refused: slot 1: article too long"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    slots.shared.settings.PostAddrMask = "*";
    c.arrange(slots);
    const SocketId peer = server.Accept(slots, "192.0.2.7", "host.example");
    if (!c.posted.empty()) Send(peer, c.posted);
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), c.line);
  }
}

TEST_F(EventLogTest, TheNinthConnectionIsRefusedAsTooMany) {
  for (int i = 1; i <= DefaultSlots; ++i) {
    const std::string address = "127.0.0." + std::to_string(i);
    server.Accept(slots, address, address);
  }
  server.Accept(slots, "192.0.2.9", "192.0.2.9");
  ASSERT_EQ(logged.size(), DefaultSlots + 1u);
  EXPECT_EQ(logged[0], "connection accepted: slot 1, peer 127.0.0.1");
  EXPECT_EQ(logged[7], "connection accepted: slot 8, peer 127.0.0.8");
  EXPECT_EQ(logged[8], "connection refused: peer 192.0.2.9: too many connections");
}

}  // namespace
}  // namespace drav

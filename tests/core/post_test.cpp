// POST through the service core on an in-memory connection: replies, the work file, packet
// names, the flag file, both code pages, and the posts that must leave nothing behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fido/PktProc.h"
#include "server/NntpSrv.h"
#include "support/FakeServer.h"
#include "util/Settings.h"

namespace drav {
namespace {

namespace fs = std::filesystem;
using test::FakeServer;

// 2001-01-22 00:19:25 on the local clock, 0x3A6B7C8D seconds since 1970.
TDateTime FixedClock() { return EncodeDateTime({2001, 1, 22, 0, 19, 25}); }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FileNames(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::is_directory(dir)) return names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

const std::string UsualArticle =
    "Newsgroups: fido.test\r\nFrom: Olga <olga@example.org>\r\nSubject: hi\r\n\r\nhello\r\n.\r\n";

class PostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "drav-post-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir = name;
    previous = fs::current_path();
    fs::current_path(dir);  // the work file goes into the current directory
    test::ResetService(slots);
    inbound = dir / "inbound";
    fs::create_directory(inbound);
    Settings.MailerInbound = inbound.string() + "/";
    Settings.FidoAddress = "2:5020/77";
    Settings.PktAddress = "2:5020/77.1";
    Settings.PostFlag = (dir / "flag").string();
    PostingClock = FixedClock;
    socket = server.Accept(slots);
    server.TakeOutput(socket);
  }
  void TearDown() override {
    PostingClock = Now;
    Settings = SettingsRecord();
    fs::current_path(previous);
    fs::remove_all(dir);
  }

  // Sends the bytes as one arrival and gives the reply lines they brought.
  std::vector<std::string> Send(const std::string& bytes) {
    server.Arrive(slots, socket, bytes);
    return test::Lines(server.TakeOutput(socket));
  }
  std::vector<std::string> Post(const std::string& article) {
    std::vector<std::string> replies = Send("POST\r\n");
    for (const std::string& reply : Send(article)) replies.push_back(reply);
    return replies;
  }
  void ExpectNothingWritten() {
    EXPECT_EQ(FileNames(inbound), std::vector<std::string>());
    EXPECT_FALSE(fs::exists(dir / "flag"));
    EXPECT_FALSE(fs::exists(dir / PostWorkFile));
  }

  fs::path dir, previous, inbound;
  SlotTable slots;
  FakeServer server;
  SocketId socket = 0;
};

const std::vector<std::string> Accepted = {"340 posting allowed, continue pls",
                                           "240 article successfully received"};
const std::vector<std::string> Failed = {"340 posting allowed, continue pls", "441 posting failed"};

TEST_F(PostTest, WritesWorkFilePacketAndFlag) {
  // The doubled dots of the wire are undone; a blank and a dot is text, not the end.
  EXPECT_EQ(Post("Newsgroups: fido.test\r\nSubject: hi\r\n\r\n..\r\n...x\r\n .\r\nend\r\n.\r\n"),
            Accepted);
  EXPECT_EQ(ReadFile(dir / PostWorkFile),
            "Newsgroups: fido.test\r\nSubject: hi\r\n\r\n.\r\n..x\r\n .\r\nend\r\n.\r\n");
  EXPECT_EQ(FileNames(inbound), std::vector<std::string>{"3A6B7C8D.pkt"});
  const std::string packet = ReadFile(inbound / "3A6B7C8D.pkt");
  EXPECT_NE(packet.find("AREA:fido.test\r"), std::string::npos);
  EXPECT_NE(packet.find("\r\r.\r..x\r .\rend\r\r--- DRAV v"), std::string::npos);
  EXPECT_EQ(packet.substr(packet.size() - 3), std::string(3, '\0'));
  EXPECT_EQ(ReadFile(dir / "flag"), Settings.PostFlag + "\r\n");
  EXPECT_FALSE(slots[0].Posting);
  EXPECT_TRUE(slots[0].Text.empty());
}

TEST_F(PostTest, PostsInOneSecondTakeTheNextNumbers) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Post(UsualArticle), Accepted);
  EXPECT_EQ(FileNames(inbound),
            (std::vector<std::string>{"3A6B7C8D.pkt", "3A6B7C8E.pkt", "3A6B7C8F.pkt"}));
  const std::string line = Settings.PostFlag + "\r\n";
  EXPECT_EQ(ReadFile(dir / "flag"), line + line + line);
}

TEST_F(PostTest, ArticleInTheBurstOfThePostLineAndCommandsAfterIt) {
  EXPECT_EQ(Send("POST\r\n" + UsualArticle + "QUIT\r\n"),
            (std::vector<std::string>{Accepted[0], Accepted[1], "205 bored. bye!"}));
  EXPECT_EQ(FileNames(inbound).size(), 1u);
}

TEST_F(PostTest, RefusedWithoutThePostRight) {
  Settings.PostAddrMask = "nowhere.example";
  socket = server.Accept(slots);
  server.TakeOutput(socket);
  EXPECT_EQ(Send("POST\r\n"), std::vector<std::string>{"440 posting not allowed"});
  EXPECT_EQ(Send("QUIT\r\n"), std::vector<std::string>{"205 bored. bye!"});
  ExpectNothingWritten();
}

TEST_F(PostTest, NoFlagFileWhenNoneIsSet) {
  Settings.PostFlag.clear();
  EXPECT_EQ(Post(UsualArticle), Accepted);
  EXPECT_EQ(FileNames(inbound).size(), 1u);
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"inbound", "post.msg"}));
}

struct CodePageCase {
  const char* name;
  ArticleEncoding encoding;
  std::string subject;  // "Привет, мир Н" in the article code page
};

class PostCodePageTest : public PostTest, public ::testing::WithParamInterface<CodePageCase> {};

TEST_P(PostCodePageTest, LinesAreKeptInCp866) {
  Settings.Encoding = GetParam().encoding;
  EXPECT_EQ(Post("Subject: " + GetParam().subject + "\r\n\r\n" + GetParam().subject + "\r\n.\r\n"),
            Accepted);
  // Capital EN is stored as the Latin H.
  const std::string cp866 = "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0 H";
  EXPECT_EQ(ReadFile(dir / PostWorkFile), "Subject: " + cp866 + "\r\n\r\n" + cp866 + "\r\n.\r\n");
  const std::string packet = ReadFile(inbound / "3A6B7C8D.pkt");
  EXPECT_NE(packet.find(std::string(1, '\0') + cp866 + std::string(1, '\0')), std::string::npos);
  EXPECT_NE(packet.find("\r" + cp866 + "\r"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    CodePages, PostCodePageTest,
    ::testing::Values(CodePageCase{"Koi8R", ArticleEncoding::Koi8R,
                                   "\xF0\xD2\xC9\xD7\xC5\xD4, \xCD\xC9\xD2 \xEE"},
                      CodePageCase{"Win1251", ArticleEncoding::Win1251,
                                   "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0 \xCD"}),
    [](const ::testing::TestParamInfo<CodePageCase>& info) { return info.param.name; });

TEST_F(PostTest, MissingInboundFailsAndLeavesNoPacket) {
  fs::remove(inbound);
  EXPECT_EQ(Post(UsualArticle), Failed);
  EXPECT_FALSE(fs::exists(inbound));
  EXPECT_FALSE(fs::exists(dir / "flag"));
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"post.msg"}));
}

TEST_F(PostTest, UnwritableWorkFileFailsAndLeavesNoPacket) {
  fs::create_directory(dir / PostWorkFile);
  EXPECT_EQ(Post(UsualArticle), Failed);
  EXPECT_EQ(FileNames(inbound), std::vector<std::string>());
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"inbound", "post.msg"}));
  EXPECT_TRUE(fs::is_directory(dir / PostWorkFile));
}

TEST_F(PostTest, OversizedArticlesAreReadToTheirEndAndDropped) {
  // Over 1 MiB in many lines or in a single one: both are refused.
  std::string body;
  for (int i = 0; i < 1100; ++i) body += std::string(1000, 'x') + "\r\n";
  EXPECT_EQ(Post("Subject: big\r\n\r\n" + body + ".\r\n"), Failed);
  ExpectNothingWritten();
  EXPECT_EQ(Post("Subject: long\r\n\r\n" + std::string(1100 * 1000, 'y') + ".\r\n.\r\n"), Failed);
  ExpectNothingWritten();
  // The connection is back to commands and can post again; long lines are no fault.
  EXPECT_EQ(Post("Subject: long\r\n\r\n" + std::string(5000, 'y') + "\r\n.\r\n"), Accepted);
  EXPECT_EQ(FileNames(inbound).size(), 1u);
}

TEST_F(PostTest, ConnectionEndingMidArticlePostsNothing) {
  EXPECT_EQ(Send("POST\r\nNewsgroups: fido.test\r\n\r\nfirst\r\n"), std::vector<std::string>{Accepted[0]});
  PeerClosed(slots, socket);
  ExpectNothingWritten();
  // The slot's next connection posts only its own article.
  socket = server.Accept(slots);
  server.TakeOutput(socket);
  EXPECT_EQ(Post(UsualArticle), Accepted);
  EXPECT_EQ(ReadFile(dir / PostWorkFile),
            "Newsgroups: fido.test\r\nFrom: Olga <olga@example.org>\r\nSubject: hi\r\n\r\nhello\r\n.\r\n");
}

}  // namespace
}  // namespace drav

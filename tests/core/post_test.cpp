// POST through the service core on an in-memory connection: replies, the work file, packet
// names, the flag file, both code pages, hostile and edge articles, and the posts that must
// leave nothing behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "msgbase/area_list.h"
#include "ftn/ftn_message.h"
#include "nntp/cmd_post.h"
#include "nntp/connection_events.h"
#include "nntp/session.h"
#include "support/ServiceTestSupport.h"
#include "tools/fixtures/JamWriter.h"
#include "tools/fixtures/MemoryTransport.h"
#include "core/settings.h"

namespace drav {
namespace {

namespace fs = std::filesystem;
using fixtures::MemoryTransport;

// 2001-01-22 00:19:25 on the local clock, 0x3A6B7C8D seconds since 1970.
DaysSince1899 FixedClock() { return EncodeDateTime({2001, 1, 22, 0, 19, 25}); }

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

// One packed message of a packet, its text split at its CRs.
struct PackedMessage {
  std::string to, from, subject;
  std::vector<std::string> text;
  bool operator==(const PackedMessage&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PackedMessage& m) {
  out << "{to " << m.to << ", from " << m.from << ", subject " << m.subject << ", text";
  for (const std::string& line : m.text) out << " [" << line << "]";
  return out << "}";
}

// Reads a zero-terminated string at pos and moves past its zero byte.
std::string TakeString(const std::string& bytes, std::size_t& pos) {
  const std::size_t end = std::min(bytes.find('\0', pos), bytes.size());
  std::string value = bytes.substr(pos, end - pos);
  pos = end + 1;
  return value;
}

// The messages of a packet as a tosser reads them; a MSGID the gate made itself shows as
// "<new>", since its serial comes from the clock.
std::vector<PackedMessage> PacketMessages(const std::string& bytes) {
  std::vector<PackedMessage> messages;
  std::size_t pos = PacketHeaderSize;
  const std::regex newMsgId("\x01MSGID: 2:5020/77 [0-9a-f]{8}");
  while (pos + 34 <= bytes.size() && bytes[pos] == 2) {
    pos += 34;  // type, addresses, attribute, cost, date
    PackedMessage message;
    message.to = TakeString(bytes, pos);
    message.from = TakeString(bytes, pos);
    message.subject = TakeString(bytes, pos);
    const std::string text = TakeString(bytes, pos);
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find('\r', start), text.size());
      message.text.push_back(text.substr(start, end - start));
      if (std::regex_match(message.text.back(), newMsgId)) message.text.back() = "\x01MSGID: <new>";
      start = end + 1;
    }
    messages.push_back(message);
  }
  return messages;
}

class PostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "drav-post-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir = name;
    // The work file goes into WorkPath, never into the current directory.
    previous = fs::current_path();
    fs::create_directory(dir / "elsewhere");
    fs::current_path(dir / "elsewhere");
    test::ResetService(slots);
    slots.shared.settings.WorkPath = dir.string() + "/";
    slots.shared.areas = std::make_shared<const AreaList>(
        std::vector<Area>{{"FIDO.TEST", "/bases/fidotest", 'J'}, {"RU.TEST", "/bases/rutest", 'S'}});
    inbound = dir / "inbound";
    fs::create_directory(inbound);
    slots.shared.settings.MailerInbound = inbound.string() + "/";
    slots.shared.settings.FidoAddress = "2:5020/77";
    slots.shared.settings.PktAddress = "2:5020/77.1";
    slots.shared.settings.PostFlag = (dir / "flag").string();
    slots.shared.clock = FixedClock;
    socket = server.Accept(slots);
    server.TakeOutput(socket);
  }
  void TearDown() override {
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
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  }
  std::vector<PackedMessage> WrittenMessages() {
    const std::vector<std::string> names = FileNames(inbound);
    if (names.size() != 1) return {};
    return PacketMessages(ReadFile(inbound / names[0]));
  }

  fs::path dir, previous, inbound;
  SlotTable slots;
  MemoryTransport server;
  SocketId socket = 0;
};

const std::vector<std::string> Accepted = {"340 posting allowed, continue pls",
                                           "240 article successfully received"};
std::vector<std::string> Failed(const std::string& reason) {
  return {"340 posting allowed, continue pls", "441 posting failed: " + reason};
}

TEST_F(PostTest, WritesWorkFilePacketAndFlag) {
  // The doubled dots of the wire are undone; a blank and a dot is text, not the end.
  EXPECT_EQ(Post("Newsgroups: fido.test\r\nSubject: hi\r\n\r\n..\r\n...x\r\n .\r\nend\r\n.\r\n"),
            Accepted);
  EXPECT_EQ(ReadFile(dir / PostWorkFile),
            "Newsgroups: fido.test\r\nSubject: hi\r\n\r\n.\r\n..x\r\n .\r\nend\r\n.\r\n");
  EXPECT_EQ(FileNames(inbound), std::vector<std::string>{"3A6B7C8D.pkt"});
  const std::string packet = ReadFile(inbound / "3A6B7C8D.pkt");
  EXPECT_NE(packet.find("AREA:FIDO.TEST\r"), std::string::npos);
  EXPECT_NE(packet.find("\r\r.\r..x\r .\rend\r\r--- DRAV v"), std::string::npos);
  EXPECT_EQ(packet.substr(packet.size() - 3), std::string(3, '\0'));
  EXPECT_EQ(ReadFile(dir / "flag"), slots.shared.settings.PostFlag + "\r\n");
  EXPECT_FALSE(slots[0].Posting);
  EXPECT_TRUE(slots[0].Text.empty());
}

TEST_F(PostTest, PostsInOneSecondTakeTheNextNumbers) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Post(UsualArticle), Accepted);
  EXPECT_EQ(FileNames(inbound),
            (std::vector<std::string>{"3A6B7C8D.pkt", "3A6B7C8E.pkt", "3A6B7C8F.pkt"}));
  const std::string line = slots.shared.settings.PostFlag + "\r\n";
  EXPECT_EQ(ReadFile(dir / "flag"), line + line + line);
}

TEST_F(PostTest, ArticleInTheBurstOfThePostLineAndCommandsAfterIt) {
  EXPECT_EQ(Send("POST\r\n" + UsualArticle + "QUIT\r\n"),
            (std::vector<std::string>{Accepted[0], Accepted[1], "205 bored. bye!"}));
  EXPECT_EQ(FileNames(inbound).size(), 1u);
}

TEST_F(PostTest, RefusedWithoutThePostRight) {
  slots.shared.settings.PostAddrMask = "nowhere.example";
  socket = server.Accept(slots);
  server.TakeOutput(socket);
  EXPECT_EQ(Send("POST\r\n"), std::vector<std::string>{"440 posting not allowed"});
  EXPECT_EQ(Send("QUIT\r\n"), std::vector<std::string>{"205 bored. bye!"});
  ExpectNothingWritten();
}

TEST_F(PostTest, NoFlagFileWhenNoneIsSet) {
  slots.shared.settings.PostFlag.clear();
  EXPECT_EQ(Post(UsualArticle), Accepted);
  EXPECT_EQ(FileNames(inbound).size(), 1u);
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"elsewhere", "inbound", "post.msg"}));
}

struct CodePageCase {
  const char* name;
  ArticleEncoding encoding;
  std::string subject;  // "Привет, мир Н" in the article code page
};

class PostCodePageTest : public PostTest, public ::testing::WithParamInterface<CodePageCase> {};

TEST_P(PostCodePageTest, LinesAreKeptInCp866) {
  slots.shared.settings.Encoding = GetParam().encoding;
  const std::string article = "Newsgroups: ru.test\r\nSubject: " + GetParam().subject + "\r\n\r\n" +
                              GetParam().subject + "\r\n.\r\n";
  EXPECT_EQ(Post(article), Accepted);
  // Capital EN is stored as the Latin H.
  const std::string cp866 = "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0 H";
  EXPECT_EQ(ReadFile(dir / PostWorkFile),
            "Newsgroups: ru.test\r\nSubject: " + cp866 + "\r\n\r\n" + cp866 + "\r\n.\r\n");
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
  EXPECT_EQ(Post(UsualArticle), Failed("packet not written"));
  EXPECT_FALSE(fs::exists(inbound));
  EXPECT_FALSE(fs::exists(dir / "flag"));
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"elsewhere", "post.msg"}));
}

TEST_F(PostTest, UnwritableWorkFileFailsAndLeavesNoPacket) {
  fs::create_directory(dir / PostWorkFile);
  EXPECT_EQ(Post(UsualArticle), Failed("work file not written"));
  EXPECT_EQ(FileNames(inbound), std::vector<std::string>());
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"elsewhere", "inbound", "post.msg"}));
  EXPECT_TRUE(fs::is_directory(dir / PostWorkFile));
}

TEST_F(PostTest, OversizedArticlesAreReadToTheirEndAndDropped) {
  // Over 1 MiB in many lines or in a single one: both are refused.
  std::string body;
  for (int i = 0; i < 1100; ++i) body += std::string(1000, 'x') + "\r\n";
  EXPECT_EQ(Post("Newsgroups: fido.test\r\n\r\n" + body + ".\r\n"), Failed("article too long"));
  ExpectNothingWritten();
  EXPECT_EQ(Post("Newsgroups: fido.test\r\n\r\n" + std::string(1100 * 1000, 'y') + ".\r\n.\r\n"),
            Failed("article too long"));
  ExpectNothingWritten();
  // The connection is back to commands and can post again; long lines are no fault.
  EXPECT_EQ(Post("Newsgroups: fido.test\r\n\r\n" + std::string(5000, 'y') + "\r\n.\r\n"),
            Accepted);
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

TEST_F(PostTest, AnArticleNotFinishedWithinTheIdleTimeOutIsDroppedAndItsConnectionClosed) {
  std::vector<std::string> log;
  slots.shared.log = [&log](std::string_view line) { log.emplace_back(line); };
  slots.shared.settings.IdleTimeout = 5;
  PeerClosed(slots, socket);
  socket = server.Accept(slots);
  server.TakeOutput(socket);

  // Finished within the time-out: posted, and the count starts again at its end.
  EXPECT_EQ(Send("POST\r\n"), std::vector<std::string>{Accepted[0]});
  server.RunTimersFor(4000);
  EXPECT_EQ(Send(UsualArticle), std::vector<std::string>{Accepted[1]});
  server.RunTimersFor(4999);
  ASSERT_TRUE(slots[0].Connected);
  fs::remove_all(inbound);
  fs::create_directory(inbound);
  fs::remove(dir / PostWorkFile);
  fs::remove(dir / "flag");

  // Its lines keep coming, but the article does not end within the time-out of its POST.
  EXPECT_EQ(Send("POST\r\n"), std::vector<std::string>{Accepted[0]});
  for (const char* line : {"Newsgroups: fido.test\r\n", "Subject: slow\r\n", "\r\n", "one\r\n", "two\r\n"}) {
    server.RunTimersFor(999);
    EXPECT_EQ(Send(line), std::vector<std::string>());
  }
  server.RunTimersFor(5);
  EXPECT_EQ(test::Lines(server.TakeOutput(socket)), std::vector<std::string>{"400 idle timeout"});
  EXPECT_TRUE(server.ClosedByServer(socket));
  ExpectNothingWritten();
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
            (std::vector<std::string>{"post refused: slot 1: idle timeout", "connection closed: slot 1: idle timeout"}));
}

const std::string Tear = "--- DRAV v0.4.1beta(squish)";
const std::string Origin =
    " * Origin: this message was posted by DRAV v0.4.1beta(squish) (2:5020/77)";
const std::string ReplyTo = "\x01REPLYTO: 2:5020/9999.98 UUCP";

struct HostileCase {
  const char* name;
  std::string article;                  // the bytes after the POST line
  std::vector<std::string> replies;     // every reply line, the 340 included
  std::vector<PackedMessage> messages;  // of the one packet written; none when refused
};

class PostHostileTest : public PostTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(PostHostileTest, GivesTheReplyAndThePacket) {
  const HostileCase& c = GetParam();
  EXPECT_EQ(Post(c.article), c.replies);
  if (c.messages.empty()) {
    ExpectNothingWritten();
  } else {
    EXPECT_EQ(WrittenMessages(), c.messages);
  }
}

const std::string Name40 = "Konstantin Konstantinopolsky-Vasilevich!";

INSTANTIATE_TEST_SUITE_P(
    Articles, PostHostileTest,
    ::testing::Values(
        // Without a carried group the message would be netmail: it is refused.
        HostileCase{"NoNewsgroupsIsNoNetmail",
                    "From: a <a@b>\r\nSubject: x\r\nX-Comment-To: Somebody\r\n\r\n"
                    "\x01INTL 1:234/5 2:5020/999\r\nhi\r\n.\r\n",
                    Failed("no such newsgroup"), {}},
        HostileCase{"EmptyNewsgroups", "Newsgroups: \r\n\r\nhi\r\n.\r\n",
                    Failed("no such newsgroup"), {}},
        HostileCase{"GroupNotCarried", "Newsgroups: alt.test\r\n\r\nhi\r\n.\r\n",
                    Failed("no such newsgroup"), {}},
        // A crosspost: one message per carried group, tags as the area list writes them.
        HostileCase{"Crosspost",
                    "Newsgroups: fido.test,alt.test, Ru.Test,FIDO.TEST\r\n"
                    "Message-ID: <1a2b3c4d@p3.f2.n1.z1.fidonet.org>\r\n\r\nhi\r\n.\r\n",
                    Accepted,
                    {{"All", "Anon Sender", "",
                      {"AREA:FIDO.TEST", "\x01MSGID: 1:1/2.3 1a2b3c4d", "\x01REPLYADDR: ",
                       ReplyTo, "", "", "hi", "", Tear, Origin}},
                     {"All", "Anon Sender", "",
                      {"AREA:RU.TEST", "\x01MSGID: 1:1/2.3 1a2b3c4d", "\x01REPLYADDR: ",
                       ReplyTo, "", "", "hi", "", Tear, Origin}}}},
        // Kludges and control lines in the body are shown, never obeyed.
        HostileCase{"BodyKludges",
                    "Newsgroups: fido.test\r\n\r\n\x01MSGID: 2:5020/1 12345678\r\n"
                    "SEEN-BY: 5020/1 9999\r\n\x01PATH: 9/9\r\n.\r\n",
                    Accepted,
                    {{"All", "Anon Sender", "",
                      {"AREA:FIDO.TEST", "\x01MSGID: <new>", "\x01REPLYADDR: ", ReplyTo, "", "",
                       "@MSGID: 2:5020/1 12345678", " SEEN-BY: 5020/1 9999", "@PATH: 9/9", "",
                       Tear, Origin}}}},
        // Inside an article only a line end ends a line: the NULs go, nothing runs.
        HostileCase{"NulInsideALine",
                    std::string("Newsgroups: fido.test\r\n\r\nx\0.\0GROUP FIDO.TEST\r\n.\r\n", 49),
                    Accepted,
                    {{"All", "Anon Sender", "",
                      {"AREA:FIDO.TEST", "\x01MSGID: <new>", "\x01REPLYADDR: ", ReplyTo, "", "",
                       "x.GROUP FIDO.TEST", "", Tear, Origin}}}},
        // Names and subject end with their zero byte inside their fields.
        HostileCase{"LongNamesAndSubject",
                    "Newsgroups: fido.test\r\nFrom: " + Name40 + " <k@x>\r\nX-Comment-To: " +
                        Name40 + "\r\nSubject: " + std::string(100, 's') + "\r\n\r\nhi\r\n.\r\n",
                    Accepted,
                    {{Name40.substr(0, 35), Name40.substr(0, 35), std::string(71, 's'),
                      {"AREA:FIDO.TEST", "\x01MSGID: <new>", "\x01REPLYADDR: k@x", ReplyTo,
                       "From: " + Name40 + " <k@x>", "", "hi", "", Tear, Origin}}}},
        // A follow-up's REPLY is its parent's MSGID.
        HostileCase{"FollowUp",
                    "Newsgroups: fido.test\r\nMessage-ID: <20261222062543.24172924@vm>\r\n"
                    "References: <a@b> <d682bc34@p46.f448.n5080.z2.fidonet.org>\r\n\r\nhi\r\n.\r\n",
                    Accepted,
                    {{"All", "Anon Sender", "",
                      {"AREA:FIDO.TEST", "\x01MSGID: vm 0c4ba7d9",
                       "\x01REPLY: 2:5080/448.46 d682bc34", "\x01REPLYADDR: ", ReplyTo, "", "",
                       "hi", "", Tear, Origin}}}}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// FTN replies go to the parent's author: a follow-up without X-Comment-To is addressed to the
// sender of the message its References name, when an area holds it; otherwise to "All".
TEST_F(PostTest, FollowUpsGoToTheParentsAuthor) {
  fixtures::FixtureMessage parent;
  parent.From = "Ivan \x8F\xA5\xE2\xE0\xAE\xA2";  // CP866, as the base stores it
  parent.MsgId = "2:5020/1 0001abcd";
  parent.Subject = "Hello";
  const std::string base = (dir / "fidotest").string();
  ASSERT_TRUE(fixtures::WriteJamBase(base, {parent}));
  slots.shared.areas = std::make_shared<const AreaList>(std::vector<Area>{{"FIDO.TEST", base, 'J'}});
  struct FollowUpCase {
    const char* name;
    std::string head;
    std::string to;
  } cases[] = {
      {"follow-up", "References: <0001abcd@p0.f1.n5020.z2.fidonet.org>\r\n", parent.From},
      {"named recipient", "References: <0001abcd@p0.f1.n5020.z2.fidonet.org>\r\nX-Comment-To: Anna\r\n", "Anna"},
      {"parent unknown", "References: <ffff0000@p0.f1.n5020.z2.fidonet.org>\r\n", "All"},
      {"no References", "", "All"},
  };
  for (const FollowUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::path& file : fs::directory_iterator(inbound)) fs::remove(file);
    EXPECT_EQ(Post("Newsgroups: fido.test\r\nFrom: Olga <olga@example.org>\r\nSubject: Re: Hello\r\n" + c.head +
                   "\r\nhello\r\n.\r\n"),
              Accepted);
    const std::vector<PackedMessage> written = WrittenMessages();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].to, c.to);
  }
}

TEST_F(PostTest, EveryMessageGetsAMsgIdOfItsOwn) {
  std::vector<std::string> msgIds;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Post(UsualArticle), Accepted);
    const std::string packet = ReadFile(inbound / FileNames(inbound).back());
    const std::size_t at = packet.find("\x01MSGID: ");
    ASSERT_NE(at, std::string::npos);
    msgIds.push_back(packet.substr(at, packet.find('\r', at) - at));
    EXPECT_TRUE(std::regex_match(msgIds.back(), std::regex("\x01MSGID: 2:5020/77 [0-9a-f]{8}")));
  }
  std::sort(msgIds.begin(), msgIds.end());
  EXPECT_EQ(std::unique(msgIds.begin(), msgIds.end()), msgIds.end());
}

}  // namespace
}  // namespace drav

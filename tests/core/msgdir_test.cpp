// Tests of the stored message directory reader against directories made by the fixture
// writer: which files are articles, header fields, kludges and addresses, the text without
// its kludges, dates, damaged and odd files, the stamps and the Message-ID index with gaps.
#include "msgbase/msg_dir_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "core/date_time.h"
#include "msgbase/message_id_index.h"
#include "msgbase/message_text.h"
#include "support/ReadMessage.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/MsgDirWriter.h"

namespace drav {
namespace {

using namespace fixtures;
using test::ReadMessage;
using Strings = std::vector<std::string>;

FixtureMessage Echo(const std::string& subject, const std::string& msgId) {
  FixtureMessage m;
  m.From = "Ivan Petrov";
  m.To = "All";
  m.Subject = subject;
  m.FromAddr = "2:5020/9";  // the header's address: the node that passed it on
  m.MsgId = msgId;
  m.Pid = "DRAV-test";
  m.Body = {"Hello.", "", "--- test"};
  m.Origin = "Test node (1:2/3.4)";
  m.SeenBy = {"5020/1 9"};
  m.Path = {"5020/9"};
  return m;
}

FixtureMessage Netmail(const std::string& from, const std::string& fromAddr, const std::string& to,
                       const std::string& toAddr) {
  FixtureMessage m;
  m.From = from;
  m.FromAddr = fromAddr;
  m.To = to;
  m.ToAddr = toAddr;
  m.Subject = "Private";
  m.MsgId = fromAddr + " 0badcafe";
  m.Kludges = {"CHRS: CP866 2", "Via 2:5020/1 @20230101.000000"};
  m.Body = {"Hi there."};
  return m;
}

class MsgDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    path_ = dir_.File("netmail");
  }
  void TearDown() override { unsetenv("TZ"); }
  void Write(const std::vector<NumberedMessage>& messages) { ASSERT_TRUE(WriteMsgDir(path_, messages)); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Each of these opens the directory for itself, as a command does.
  MsgDirSpan Span() {
    BaseReader base(path_, ReadMode::AsAsked);
    return MsgDirArticleSpan(base);
  }
  std::optional<StoredMessage> Read(int n, bool withText = true) {
    BaseReader base(path_, ReadMode::AsAsked);
    return ReadMessage(withText ? ReadMsgDirMessage : ReadMsgDirHeader, base, MsgDirFileOffset(base, n));
  }
  std::vector<std::int32_t> Articles() {
    BaseReader base(path_, ReadMode::AsAsked);
    std::vector<std::int32_t> numbers;
    for (std::int32_t n = 0; n <= MsgDirLastNumber(base) + 1; ++n) {
      if (MsgDirFileOffset(base, n) != -1) numbers.push_back(n);
    }
    return numbers;
  }

  TempDir dir_;
  std::string path_;
};

TEST_F(MsgDirTest, ArticlesAreTheNumberedFilesAndNothingElse) {
  Write({{3, Echo("three", "1:2/3.4 3"), false}, {10, Echo("ten", "1:2/3.4 a"), false},
         {7, Echo("seven", "1:2/3.4 7"), false}});
  // Entries that are no message files: a directory, links (to a device, to a message), a
  // pipe, names that are no number or a number out of range, another extension.
  ASSERT_TRUE(MakeDirectories(File("4.msg")));
  ASSERT_EQ(::symlink("/dev/zero", File("5.msg").c_str()), 0);
  ASSERT_EQ(::symlink(File("3.msg").c_str(), File("6.msg").c_str()), 0);
  ASSERT_EQ(::mkfifo(File("8.msg").c_str(), 0600), 0);
  const std::string copy = ReadWholeFile(File("3.msg"));
  for (const char* name : {"0.msg", "x1.msg", "1x.msg", ".msg", "9.msg.tmp", "9.pkt", "65536.msg", "0000000000065536.msg",
                           "99999999999999.msg", "-2.msg", "+2.msg", " 2.msg"})
    ASSERT_TRUE(WriteWholeFile(File(name), copy));
  // Another name for a number: the one first in byte order serves; letter case does not matter.
  ASSERT_TRUE(WriteWholeFile(File("0007.MSG"), StoredMessageFile({7, Echo("seven again", "1:2/3.4 77"), false})));
  ASSERT_TRUE(WriteWholeFile(File("12.MsG"), copy));
  ASSERT_TRUE(WriteWholeFile(File("65535.msg"), copy));
  EXPECT_EQ(Articles(), (std::vector<std::int32_t>{3, 7, 10, 12, 65535}));
  const MsgDirSpan span = Span();
  EXPECT_EQ(span.count, 5);
  EXPECT_EQ(span.first, 3);
  EXPECT_EQ(span.last, 65535);
  ASSERT_TRUE(Read(7));
  EXPECT_EQ(Read(7)->Subject, "seven again");
  EXPECT_FALSE(Read(4));
  EXPECT_FALSE(Read(5));
  EXPECT_FALSE(Read(8));
}

TEST_F(MsgDirTest, EmptyAndMissingDirectories) {
  ASSERT_TRUE(MakeDirectories(path_));
  EXPECT_EQ(Span().count, 0);
  EXPECT_EQ(Span().last, 0);
  std::filesystem::remove(path_);
  EXPECT_EQ(Span().count, -1);
  BaseReader base(path_, ReadMode::AsAsked);
  EXPECT_EQ(MsgDirLastNumber(base), -1);
  EXPECT_FALSE(ReadMessage(ReadMsgDirMessage, base, 1));
}

TEST_F(MsgDirTest, EchomailKeepsItsTextToTheOriginAndGivesNoHeaderAddresses) {
  FixtureMessage m = Echo("Hello", "1:2/3.4 1a2b3c4d");
  m.Reply = "1:2/3.4 00000001";
  m.ReplyAddr = "ivan@example.org";
  m.RfcReplyTo = "other@example.org";
  m.ReplyTo = 2;
  // An AREA line in front, as some tossers keep it from the packet.
  std::string bytes = StoredMessageFile({1, m, false});
  bytes.insert(190, "AREA:RU.TEST\r");
  ASSERT_TRUE(MakeDirectories(path_));
  ASSERT_TRUE(WriteWholeFile(File("1.msg"), bytes));
  const std::optional<StoredMessage> read = Read(1);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->From, "Ivan Petrov");
  EXPECT_EQ(read->To, "All");
  EXPECT_EQ(read->Subject, "Hello");
  EXPECT_EQ(read->MsgId, "1:2/3.4 1a2b3c4d");
  EXPECT_EQ(read->ReplyAddr, "ivan@example.org");
  EXPECT_EQ(read->RfcReplyTo, "other@example.org");
  EXPECT_EQ(read->ReplyTo, 2u);
  EXPECT_EQ(read->FromAddr, "");  // the origin line and MSGID name the sender, not the header
  EXPECT_EQ(read->ToAddr, "");
  // No kludge line stays in the text; SEEN-BY and PATH after the origin line go.
  EXPECT_EQ(read->Text, (Strings{"Hello.", "", "--- test", " * Origin: Test node (1:2/3.4)"}));
  EXPECT_EQ(DecodeDateTime(read->Written).Year, 2023);
  const std::optional<StoredMessage> header = Read(1, false);
  ASSERT_TRUE(header);
  EXPECT_TRUE(header->Text.empty());
  EXPECT_EQ(header->MsgId, read->MsgId);
  // The text view is the text the lines are made of.
  BaseReader base(path_, ReadMode::AsAsked);
  std::string_view text;
  ASSERT_TRUE(ReadMsgDirText(base, 1, text));
  const StoredTextLines told = TellStoredTextLines(text.data(), text.size(), true);
  EXPECT_EQ(told.count, read->Text.size());
}

TEST_F(MsgDirTest, NetmailGivesTheHeaderAddressesWithItsKludges) {
  const struct {
    const char* fromAddr;
    const char* toAddr;
    bool intl;             // the writer's INTL, FMPT and TOPT kludges
    std::string patch;     // replaces the INTL kludge line's value when not empty
    const char* from;
    const char* to;
  } cases[] = {
      {"2:5020/1.7", "1:234/5", true, "", "2:5020/1.7", "1:234/5"},
      {"2:5020/1", "2:5020/2.3", true, "", "2:5020/1", "2:5020/2.3"},
      // Without kludges the header's zone and point fields stand.
      {"2:5020/1.7", "2:5030/4", false, "", "2:5020/1.7", "2:5030/4"},
      // INTL names zone, net and node of both; FMPT and TOPT the points.
      {"2:5020/1.7", "1:234/5", true, "3:33/3 4:44/4", "4:44/4.7", "3:33/3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fromAddr + std::string(" -> ") + c.toAddr + " " + c.patch);
    FixtureMessage m = Netmail("Olga", c.fromAddr, "Boris", c.toAddr);
    m.Origin = c.intl ? "netmail with an origin line (1:1/1)" : "";
    std::string bytes = StoredMessageFile({1, m, c.intl});
    if (!c.patch.empty()) {
      const std::size_t at = bytes.find("\x01INTL ") + 6;
      bytes.replace(at, bytes.find('\r', at) - at, c.patch);
    }
    ASSERT_TRUE(MakeDirectories(path_));
    ASSERT_TRUE(WriteWholeFile(File("1.msg"), bytes));
    const std::optional<StoredMessage> read = Read(1);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->FromAddr, c.from);
    EXPECT_EQ(read->ToAddr, c.to);
    EXPECT_EQ(read->From, "Olga");
    EXPECT_EQ(read->To, "Boris");
    EXPECT_EQ(read->Chrs, "CP866 2");
    EXPECT_EQ(read->Text.front(), "Hi there.");
  }
}

TEST_F(MsgDirTest, DatesOfBothFormsElseTheFileTime) {
  const struct {
    const char* field;
    DateTimeParts parts;
  } cases[] = {
      {"01 Jan 86  02:34:56", {1986, 1, 1, 2, 34, 56}},
      {"31 Dec 79  23:59:59", {2079, 12, 31, 23, 59, 59}},
      {"Mon  1 Jan 96 02:34", {1996, 1, 1, 2, 34, 0}},
      {"15 nov 2023 10:00:00", {2023, 11, 15, 10, 0, 0}},
      // No known form, or no real moment: the file's modification time (set below).
      {"", {2001, 9, 9, 1, 46, 40}},
      {"garbage", {2001, 9, 9, 1, 46, 40}},
      {"30 Feb 99  12:00:00", {2001, 9, 9, 1, 46, 40}},
      {"01 Jan 86  24:00:00", {2001, 9, 9, 1, 46, 40}},
      {"01 Foo 86  02:34:56", {2001, 9, 9, 1, 46, 40}},
      {"01 Jan 86", {2001, 9, 9, 1, 46, 40}},
  };
  Write({{1, Echo("dated", ""), false}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    std::string field(c.field);
    field.resize(20, '\0');
    ASSERT_TRUE(PatchBytes(File("1.msg"), 144, field));
    std::filesystem::last_write_time(
        File("1.msg"), std::filesystem::file_time_type::clock::from_sys(
                           std::chrono::system_clock::time_point(std::chrono::seconds(1000000000))));
    const std::optional<StoredMessage> read = Read(1, false);
    ASSERT_TRUE(read);
    const DateTimeParts got = DecodeDateTime(read->Written);
    EXPECT_EQ((std::vector<int>{got.Year, got.Month, got.Day, got.Hour, got.Minute, got.Second}),
              (std::vector<int>{c.parts.Year, c.parts.Month, c.parts.Day, c.parts.Hour, c.parts.Minute,
                                c.parts.Second}));
  }
}

TEST_F(MsgDirTest, DamagedFilesAreGapsOrReadAsFarAsTheyGo) {
  Write({{1, Echo("one", "1:2/3.4 1"), false}});
  const std::string whole = ReadWholeFile(File("1.msg"));
  // Shorter than the header: no message, as a gap.
  ASSERT_TRUE(WriteWholeFile(File("2.msg"), whole.substr(0, 189)));
  ASSERT_TRUE(WriteWholeFile(File("3.msg"), ""));
  // The header alone, and a text without its NUL and without a last CR: read to the end.
  ASSERT_TRUE(WriteWholeFile(File("4.msg"), whole.substr(0, 190)));
  std::string open = StoredMessageFile({5, Netmail("Olga", "2:5020/1.7", "Boris", "1:234/5"), true});
  open.back() = 't';  // the NUL
  open += "ail without CR";
  ASSERT_TRUE(WriteWholeFile(File("5.msg"), open));
  // Names of 36 bytes without a NUL, and bytes after the NUL.
  std::string full = whole;
  full.replace(0, 36, std::string(36, 'N'));
  full += "after the NUL\r";
  ASSERT_TRUE(WriteWholeFile(File("6.msg"), full));
  EXPECT_FALSE(Read(2));
  EXPECT_FALSE(Read(3));
  BaseReader base(path_, ReadMode::AsAsked);
  EXPECT_FALSE(MsgDirMessageDigest(base, 2));
  StoredLinks links;
  EXPECT_FALSE(ReadMsgDirLinks(base, 3, links));
  ASSERT_TRUE(Read(4));
  EXPECT_TRUE(Read(4)->Text.empty());
  ASSERT_TRUE(Read(5));
  EXPECT_EQ(Read(5)->Text, (Strings{"Hi there.", "tail without CR"}));
  ASSERT_TRUE(Read(6));
  EXPECT_EQ(Read(6)->From, std::string(36, 'N'));
  EXPECT_EQ(Read(6)->Text.back(), " * Origin: Test node (1:2/3.4)");
}

TEST_F(MsgDirTest, AHugeFileIsReadOnlyToTheLimit) {
  Write({{1, Echo("huge", "1:2/3.4 1"), false}});
  // A sparse file of 1 GiB whose text never ends: read as far as the limit, at once.
  ASSERT_TRUE(TruncateFile(File("1.msg"), 1ull << 30));
  const std::optional<StoredMessage> read = Read(1);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Subject, "huge");
  BaseReader base(path_, ReadMode::AsAsked);
  std::string_view text;
  ASSERT_TRUE(ReadMsgDirText(base, 1, text));
  EXPECT_LE(text.size(), MsgFileReadLimit);
}

TEST_F(MsgDirTest, StampsChangeWithEveryChangeOfTheDirectory) {
  Write({{1, Echo("one", "1:2/3.4 1"), false}, {2, Echo("two", "1:2/3.4 2"), false}});
  std::vector<BaseStamp> stamps{StampOfBase(path_, 'M')};
  const auto changed = [&](const char* what) {
    SCOPED_TRACE(what);
    stamps.push_back(StampOfBase(path_, 'M'));
    for (std::size_t i = 0; i + 1 < stamps.size(); ++i) EXPECT_NE(stamps[i], stamps.back());
  };
  EXPECT_EQ(StampOfBase(path_, 'M'), stamps[0]);
  {
    BaseReader base(path_, ReadMode::AsAsked);
    EXPECT_EQ(StampOfOpenBase(base, 'M'), stamps[0]);
  }
  // A file rewritten in place, its size and name kept.
  std::filesystem::last_write_time(File("1.msg"), std::filesystem::last_write_time(File("1.msg")) -
                                                      std::chrono::hours(1));
  changed("rewritten");
  ASSERT_TRUE(WriteMsgDir(path_, {{3, Echo("three", "1:2/3.4 3"), false}}));
  changed("added");
  std::filesystem::rename(File("3.msg"), File("4.msg"));
  changed("renumbered");
  std::filesystem::remove(File("4.msg"));
  std::filesystem::remove(File("2.msg"));
  changed("deleted");
}

TEST_F(MsgDirTest, MessageIdIndexOverFileNumbers) {
  FixtureMessage parent = Echo("parent", "1:2/3.4 00000001");
  FixtureMessage byReply = Echo("by REPLY", "1:2/3.4 00000002");
  byReply.Reply = "1:2/3.4 00000001";
  FixtureMessage byLink = Echo("by link", "1:2/3.4 00000003");
  byLink.ReplyTo = 5;
  FixtureMessage toGap = Echo("link to a gap", "1:2/3.4 00000004");
  toGap.ReplyTo = 6;
  FixtureMessage pastEnd = Echo("link past the last", "1:2/3.4 00000005");
  pastEnd.ReplyTo = 900;
  Write({{5, parent, false}, {7, byReply, false}, {9, byLink, false}, {11, toGap, false}, {12, pastEnd, false}});
  const MessageIdIndex index = ReadMessageIdIndex(path_, 'M', "ECHO.MSG");
  EXPECT_EQ(index.Count(), 12);
  EXPECT_EQ(index.ArticleOf("<00000001@p4.f3.n2.z1.fidonet.org>"), 5);
  EXPECT_EQ(index.ArticleOf("<00000003@p4.f3.n2.z1.fidonet.org>"), 9);
  EXPECT_EQ(index.MessageIdAt(6), "");
  EXPECT_EQ(index.ParentMessageId(7), "<00000001@p4.f3.n2.z1.fidonet.org>");
  EXPECT_EQ(index.ParentMessageId(9), "<00000001@p4.f3.n2.z1.fidonet.org>");
  EXPECT_EQ(index.ParentMessageId(11), "");
  EXPECT_EQ(index.ParentMessageId(12), "");
}

}  // namespace
}  // namespace drav

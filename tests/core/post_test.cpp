// POST through the service core on an in-memory connection: replies, the work file, packet
// names, the flag file, a table of the forms newsreaders post in (charsets, transfer
// encodings, encoded words, flowed text, multipart), hostile and edge articles, and the posts
// that must leave nothing behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "core/charsets.h"
#include "core/version.h"
#include "core/transfer_codings.h"
#include "msgbase/area_list.h"
#include "msgbase/message_id_index.h"
#include "nntp/group_base.h"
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

const std::string Tear = std::string("--- DRAV v") + VersionText;
const std::string Origin = std::string(" * Origin: this message was posted by DRAV v") + VersionText + " (2:5020/77)";
const std::string ReplyTo = "\x01REPLYTO: 2:5020/77.98 UUCP";
const std::string Chrs = "\x01" "CHRS: CP866 2";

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
    slots.shared.settings.UucpGateAddress = "2:5020/77.98";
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

// A posted article in one of the forms newsreaders send: its charset, transfer encoding,
// encoded words and format=flowed, under a served charset; what the gate packs from it, or
// its refusal.
struct PostedForm {
  const char* name;
  ArticleEncoding encoding;           // the served charset
  std::vector<std::string> head;      // besides Newsgroups
  std::vector<std::string> body;
  std::string to, from, subject;      // CP866, as packed
  std::vector<std::string> text;      // CP866: the body lines after the From line and its empty line
  std::string refusal;                // the 441 reason; empty when posted
};

// The text every form carries, in UTF-8, and as CP866 stores it: the capital EN as "H".
const std::string Subject8 = "Привет, Нина! Ёлка", Name8 = "Иван Петров", To8 = "Ольга";
const std::string Line1 = "Первая строка, Нина.", Line2 = "Вторая строка: Ёж";
const std::string SubjectOem = "\x8F\xE0\xA8\xA2\xA5\xE2, H\xA8\xAD\xA0! \xF0\xAB\xAA\xA0";
const std::string NameOem = "\x88\xA2\xA0\xAD \x8F\xA5\xE2\xE0\xAE\xA2", ToOem = "\x8E\xAB\xEC\xA3\xA0";
const std::vector<std::string> TextOem = {"\x8F\xA5\xE0\xA2\xA0\xEF \xE1\xE2\xE0\xAE\xAA\xA0, H\xA8\xAD\xA0.",
                                          "\x82\xE2\xAE\xE0\xA0\xEF \xE1\xE2\xE0\xAE\xAA\xA0: \xF0\xA6"};

// Quoted-printable of bytes, every byte outside printable ASCII (and "=", "?", "_") as "=XX";
// for an encoded word's Q text the blank is "_".
std::string QuotedPrintable(std::string_view bytes, bool qWord) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (qWord && b == ' ') {
      out += '_';
    } else if (b > ' ' && b < 0x7F && b != '=' && b != '?' && b != '_') {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "=%02X", b);
      out += hex;
    }
  }
  return out;
}
std::string BWord(const std::string& utf8, Charset charset, const char* name) {
  return std::string("=?") + name + "?B?" + EncodeBase64(FromUtf8(utf8, charset)) + "?=";
}
std::string QWord(const std::string& utf8, Charset charset, const char* name) {
  return std::string("=?") + name + "?Q?" + QuotedPrintable(FromUtf8(utf8, charset), true) + "?=";
}
// The head lines of names and subject as encoded words of a charset, or as raw bytes in it.
std::vector<std::string> NamesHead(Charset charset, const char* name, char form) {
  const auto value = [&](const std::string& utf8) {
    if (form == 'B') return BWord(utf8, charset, name);
    if (form == 'Q') return QWord(utf8, charset, name);
    return FromUtf8(utf8, charset);
  };
  return {"From: " + value(Name8) + " <ivan@example.org>", "Subject: " + value(Subject8),
          "X-Comment-To: " + value(To8)};
}
std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}
std::vector<std::string> InCharset(const std::vector<std::string>& utf8, Charset charset) {
  std::vector<std::string> lines;
  for (const std::string& line : utf8) lines.push_back(FromUtf8(line, charset));
  return lines;
}

const std::vector<std::string> Body8 = {Line1, Line2};
const std::string Body8Bytes = Line1 + "\r\n" + Line2 + "\r\n";

std::vector<PostedForm> PostedForms() {
  const ArticleEncoding koi = ArticleEncoding::Koi8R, win = ArticleEncoding::Win1251, utf8 = ArticleEncoding::Utf8;
  const std::string plainUtf8 = "Content-Type: text/plain; charset=utf-8";
  const std::string flowed = "Content-Type: text/plain; charset=UTF-8; format=flowed";
  const PostedForm base{"", koi, {}, {}, ToOem, NameOem, SubjectOem, TextOem, ""};
  std::vector<PostedForm> forms;
  const auto add = [&](const char* name, ArticleEncoding encoding, std::vector<std::string> head,
                       std::vector<std::string> body) {
    PostedForm form = base;
    form.name = name;
    form.encoding = encoding;
    form.head = std::move(head);
    form.body = std::move(body);
    forms.push_back(form);
    return &forms.back();
  };
  add("Utf8EightBitRawHead", koi, With(NamesHead(Charset::Utf8, "utf-8", 'R'), {plainUtf8, "Content-Transfer-Encoding: 8bit"}), Body8);
  add("Utf8Base64BWords", koi, With(NamesHead(Charset::Utf8, "utf-8", 'B'), {plainUtf8, "Content-Transfer-Encoding: base64"}),
      {EncodeBase64(Body8Bytes)});
  add("Utf8QuotedPrintableQWords", win,
      With(NamesHead(Charset::Utf8, "UTF-8", 'Q'), {plainUtf8, "Content-Transfer-Encoding: quoted-printable"}),
      {QuotedPrintable(Line1, false), QuotedPrintable(Line2, false)});
  add("Koi8rDeclared", win,
      With(NamesHead(Charset::Koi8R, "koi8-r", 'R'), {"Content-Type: text/plain; charset=koi8-r", "Content-Transfer-Encoding: 8bit"}),
      InCharset(Body8, Charset::Koi8R));
  add("Koi8rUndeclaredServedKoi8r", koi, NamesHead(Charset::Koi8R, "koi8-r", 'R'), InCharset(Body8, Charset::Koi8R));
  add("Win1251UndeclaredServedWin1251", win, NamesHead(Charset::Win1251, "windows-1251", 'R'), InCharset(Body8, Charset::Win1251));
  add("Win1251QuotedPrintableBWords", koi,
      With(NamesHead(Charset::Win1251, "windows-1251", 'B'),
           {"Content-Type: text/plain; charset=\"windows-1251\"", "Content-Transfer-Encoding: Quoted-Printable"}),
      {QuotedPrintable(FromUtf8(Line1, Charset::Win1251), false), QuotedPrintable(FromUtf8(Line2, Charset::Win1251), false)});
  add("Utf8ServedUtf8Undeclared", utf8, NamesHead(Charset::Utf8, "utf-8", 'R'), Body8);
  add("Ibm866Base64QWordsKoi8r", utf8,
      With(NamesHead(Charset::Koi8R, "KOI8-R", 'Q'), {"Content-Type: text/plain; charset=ibm866", "Content-Transfer-Encoding: base64"}),
      {EncodeBase64(FromUtf8(Body8Bytes, Charset::Cp866))});
  add("Iso8859_5EightBit", koi,
      With(NamesHead(Charset::Utf8, "utf-8", 'B'), {"Content-Type: text/plain; charset=iso-8859-5"}),
      InCharset(Body8, Charset::Iso8859_5));
  add("Flowed", koi, With(NamesHead(Charset::Utf8, "utf-8", 'B'), {flowed}),
      {"Первая ", "строка, Нина.", "Вторая строка: Ёж"});
  add("FlowedDelSpBase64", koi,
      With(NamesHead(Charset::Utf8, "utf-8", 'B'), {flowed + "; delsp=yes", "Content-Transfer-Encoding: base64"}),
      {EncodeBase64("Первая  \r\nстрока, Нина.\r\n Вторая строка: Ёж\r\n")});
  // Folded head lines, a word split within a character, and a stuffed blank in flowed text.
  add("FoldedHeadAndSplitWords", koi,
      {"From: =?utf-8?B?" + EncodeBase64("Иван") + "?=", "\t=?utf-8?B?" + EncodeBase64(" Петров") + "?= <ivan@example.org>",
       "Subject:", " =?utf-8?Q?" + QuotedPrintable("Привет, Н", true) + "?= =?utf-8?Q?" +
                       QuotedPrintable("ина! Ёлка", true) + "?=",
       "X-Comment-To: " + BWord(To8, Charset::Utf8, "utf-8"), flowed},
      {Line1, Line2});
  add("MultipartFirstTextPart", koi,
      With(NamesHead(Charset::Utf8, "utf-8", 'B'), {"MIME-Version: 1.0", "Content-Type: multipart/alternative;", " boundary=\"b1\""}),
      {"This is a multi-part message in MIME format.", "--b1", "Content-Type: text/plain; charset=utf-8",
       "Content-Transfer-Encoding: base64", "", EncodeBase64(Body8Bytes), "--b1", "Content-Type: text/html; charset=utf-8",
       "", "<p>Первая строка</p>", "--b1--"})
      ->text.insert(forms.back().text.end(), {"", PartsLeftOutNote});
  add("MultipartWithoutText", koi,
      With(NamesHead(Charset::Utf8, "utf-8", 'B'), {"Content-Type: multipart/mixed; boundary=zz"}),
      {"--zz", "Content-Type: image/png", "Content-Transfer-Encoding: base64", "", "iVBORw0KGgo=", "--zz--"})
      ->text = {PartsLeftOutNote};
  // Characters CP866 lacks become look-alikes or "?", never dropped.
  PostedForm* marks = add("TypographicMarks", koi,
                          {"From: " + BWord(Name8, Charset::Utf8, "utf-8") + " <ivan@example.org>",
                           "Subject: =?utf-8?B?" + EncodeBase64("«Тест» — €5 „x“ … 漢") + "?=", plainUtf8},
                          {"«Тест» — €5 „x“ … 漢"});
  marks->to = "All";
  marks->subject = "\"\x92\xA5\xE1\xE2\" - EUR5 \"x\" ... ?";
  marks->text = {"\"\x92\xA5\xE1\xE2\" - EUR5 \"x\" ... ?"};
  // Charsets without a table of ours are read through the C library: the same text as in UTF-8.
  const struct {
    const char* name;
    const char* charset;
    std::string utf8;
    std::string bytes;
  } others[] = {
      {"Iso8859_15Western", "iso-8859-15", "Grüße aus Köln, ça va? 5 €",
       "Gr\xFC\xDF" "e aus K\xF6" "ln, \xE7" "a va? 5 \xA4"},
      {"Windows1252Western", "windows-1252", "Grüße aus Köln, ça va? 5 €",
       "Gr\xFC\xDF" "e aus K\xF6" "ln, \xE7" "a va? 5 \x80"},
      {"Koi8uUkrainian", "KOI8-U", "Привіт, ґанок і їжак",
       "\xF0\xD2\xC9\xD7\xA6\xD4, \xAD\xC1\xCE\xCF\xCB \xA6 \xA7\xD6\xC1\xCB"},
  };
  for (const auto& other : others) {
    PostedForm* form = add(other.name, koi,
                           {"From: " + BWord(Name8, Charset::Utf8, "utf-8") + " <ivan@example.org>",
                            "Subject: =?" + std::string(other.charset) + "?B?" + EncodeBase64(other.bytes) + "?=",
                            "Content-Type: text/plain; charset=" + std::string(other.charset)},
                           {other.bytes});
    form->to = "All";
    form->subject = ToFtnText(other.utf8);
    form->text = {ToFtnText(other.utf8)};
  }
  add("UnknownBodyCharset", koi, {"Subject: x", "Content-Type: text/plain; charset=x-unknown-8bit"}, {"caf\xE9"})->refusal =
      "unknown charset x-unknown-8bit";
  // A charset name is handed to the C library only when it can be nothing but a name.
  add("CharsetNameLikeAPath", koi, {"Subject: x", "Content-Type: text/plain; charset=\"../../iso-8859-15\""}, {"x"})
      ->refusal = "unknown charset ../../iso-8859-15";
  add("UnknownWordCharset", koi, {"Subject: =?x-mac-cyrillic?Q?abc?=", plainUtf8}, {"hi"})->refusal =
      "unknown charset x-mac-cyrillic";
  // A name from the peer is shown in printable ASCII and cut short.
  add("UnknownCharsetNameShownSafely", koi,
      {"Subject: x", "Content-Type: text/plain; charset=\"x\x80" + std::string(60, 'y') + "\""}, {"hi"})
      ->refusal = "unknown charset x?" + std::string(38, 'y');
  return forms;
}

class PostedFormTest : public PostTest, public ::testing::WithParamInterface<PostedForm> {};

TEST_P(PostedFormTest, GivesThePackedFieldsAndText) {
  const PostedForm& form = GetParam();
  slots.shared.settings.Encoding = form.encoding;
  std::string article = "Newsgroups: ru.test\r\n";
  for (const std::string& line : form.head) article += line + "\r\n";
  article += "\r\n";
  for (const std::string& line : form.body) article += line + "\r\n";
  article += ".\r\n";
  if (!form.refusal.empty()) {
    EXPECT_EQ(Post(article), Failed(form.refusal));
    ExpectNothingWritten();
    return;
  }
  ASSERT_EQ(Post(article), Accepted);
  const std::vector<PackedMessage> messages = WrittenMessages();
  ASSERT_EQ(messages.size(), 1u);
  const PackedMessage& m = messages.front();
  EXPECT_EQ(m.to, form.to);
  EXPECT_EQ(m.from, form.from);
  EXPECT_EQ(m.subject, form.subject);
  EXPECT_NE(std::find(m.text.begin(), m.text.end(), Chrs), m.text.end());
  const auto tear = std::find(m.text.begin(), m.text.end(), Tear);
  const auto fromLine = std::find_if(m.text.begin(), m.text.end(), [](const std::string& line) {
    return line.empty();
  });
  ASSERT_NE(tear, m.text.end());
  ASSERT_LT(fromLine, tear);
  std::vector<std::string> text(fromLine + 1, tear);
  if (!text.empty() && text.back().empty()) text.pop_back();
  EXPECT_EQ(text, form.text);
  EXPECT_EQ(fromLine[-1], "From: " + form.from + " <ivan@example.org>");
  // The work file keeps the article as it came.
  EXPECT_EQ(ReadFile(dir / PostWorkFile), article);
}

INSTANTIATE_TEST_SUITE_P(Forms, PostedFormTest, ::testing::ValuesIn(PostedForms()),
                         [](const ::testing::TestParamInfo<PostedForm>& info) { return info.param.name; });

TEST_F(PostTest, MissingInboundFailsAndLeavesNoPacket) {
  fs::remove(inbound);
  EXPECT_EQ(Post(UsualArticle), Failed("packet not written"));
  EXPECT_FALSE(fs::exists(inbound));
  EXPECT_FALSE(fs::exists(dir / "flag"));
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"elsewhere", "post.msg"}));
}

// No address is made up for a packet: without the gate's own, nothing goes to the inbound.
TEST_F(PostTest, WithoutTheGatesAddressNoPacketIsWritten) {
  for (const char* unset : {"FidoAddress", "PktAddress"}) {
    SCOPED_TRACE(unset);
    (std::string(unset) == "FidoAddress" ? slots.shared.settings.FidoAddress : slots.shared.settings.PktAddress) = "";
    EXPECT_EQ(Post(UsualArticle), Failed("packet not written"));
    EXPECT_EQ(FileNames(inbound), std::vector<std::string>());
    EXPECT_FALSE(fs::exists(dir / "flag"));
    slots.shared.settings.FidoAddress = "2:5020/77";
    slots.shared.settings.PktAddress = "2:5020/77.1";
  }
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
                      {"AREA:FIDO.TEST", "\x01MSGID: 1:1/2.3 1a2b3c4d", Chrs, "\x01REPLYADDR: ",
                       ReplyTo, "", "", "hi", "", Tear, Origin}},
                     {"All", "Anon Sender", "",
                      {"AREA:RU.TEST", "\x01MSGID: 1:1/2.3 1a2b3c4d", Chrs, "\x01REPLYADDR: ",
                       ReplyTo, "", "", "hi", "", Tear, Origin}}}},
        // Kludges and control lines in the body are shown, never obeyed.
        HostileCase{"BodyKludges",
                    "Newsgroups: fido.test\r\n\r\n\x01MSGID: 2:5020/1 12345678\r\n"
                    "SEEN-BY: 5020/1 9999\r\n\x01PATH: 9/9\r\n.\r\n",
                    Accepted,
                    {{"All", "Anon Sender", "",
                      {"AREA:FIDO.TEST", "\x01MSGID: <new>", Chrs, "\x01REPLYADDR: ", ReplyTo, "", "",
                       "@MSGID: 2:5020/1 12345678", " SEEN-BY: 5020/1 9999", "@PATH: 9/9", "",
                       Tear, Origin}}}},
        // Inside an article only a line end ends a line: the NULs go, nothing runs.
        HostileCase{"NulInsideALine",
                    std::string("Newsgroups: fido.test\r\n\r\nx\0.\0GROUP FIDO.TEST\r\n.\r\n", 49),
                    Accepted,
                    {{"All", "Anon Sender", "",
                      {"AREA:FIDO.TEST", "\x01MSGID: <new>", Chrs, "\x01REPLYADDR: ", ReplyTo, "", "",
                       "x.GROUP FIDO.TEST", "", Tear, Origin}}}},
        // Names and subject end with their zero byte inside their fields.
        HostileCase{"LongNamesAndSubject",
                    "Newsgroups: fido.test\r\nFrom: " + Name40 + " <k@x>\r\nX-Comment-To: " +
                        Name40 + "\r\nSubject: " + std::string(100, 's') + "\r\n\r\nhi\r\n.\r\n",
                    Accepted,
                    {{Name40.substr(0, 35), Name40.substr(0, 35), std::string(71, 's'),
                      {"AREA:FIDO.TEST", "\x01MSGID: <new>", Chrs, "\x01REPLYADDR: k@x", ReplyTo,
                       "From: " + Name40 + " <k@x>", "", "hi", "", Tear, Origin}}}},
        // A follow-up's REPLY is its parent's MSGID.
        HostileCase{"FollowUp",
                    "Newsgroups: fido.test\r\nMessage-ID: <20261222062543.24172924@vm>\r\n"
                    "References: <a@b> <d682bc34@p46.f448.n5080.z2.fidonet.org>\r\n\r\nhi\r\n.\r\n",
                    Accepted,
                    {{"All", "Anon Sender", "",
                      {"AREA:FIDO.TEST", "\x01MSGID: vm 0c4ba7d9",
                       "\x01REPLY: 2:5080/448.46 d682bc34", "\x01RFC-Message-ID: <20261222062543.24172924@vm>",
                       Chrs, "\x01REPLYADDR: ", ReplyTo, "", "", "hi", "", Tear, Origin}}}}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// Articles of about a megabyte in the shapes that cost a posting gate most, each posted
// through the service core and checked for the packet it writes; the conversion of each is
// sliced work that gives the loop back all along its bytes.
struct LargeShape {
  const char* name;
  std::string head;                  // lines after the Newsgroups line, with their CR LF
  std::string newsgroups;            // the Newsgroups value
  std::string body;                  // with CR LF
  std::function<void(const std::vector<PackedMessage>&)> check;
  // The bulk is one header field, which the gate scans once (References) or reads only the
  // start of (Subject): one piece of work, not one per slice of its bytes.
  bool onePiece = false;
};

std::string Repeated(const std::string& piece, int times) {
  std::string text;
  text.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The text lines of a message between its kludges and its tear line.
std::vector<std::string> BodyOf(const PackedMessage& message) {
  auto first = std::find(message.text.begin(), message.text.end(), "");
  auto last = std::find(message.text.begin(), message.text.end(), Tear);
  if (first == message.text.end() || last == message.text.end()) return {};
  return std::vector<std::string>(first + 1, last);
}

std::vector<LargeShape> LargeShapes() {
  std::vector<LargeShape> shapes;
  const auto oneMessageTo = [](const std::string& tag) {
    return [tag](const std::vector<PackedMessage>& messages) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0].text.front(), "AREA:" + tag);
    };
  };
  shapes.push_back({"SameGroupAHundredThousandTimes", "", Repeated("fido.test,", 100000) + "Ru.Test", "hi\r\n",
                    [](const std::vector<PackedMessage>& messages) {
                      ASSERT_EQ(messages.size(), 2u);
                      EXPECT_EQ(messages[0].text.front(), "AREA:FIDO.TEST");
                      EXPECT_EQ(messages[1].text.front(), "AREA:RU.TEST");
                    }});
  std::string distinct;
  for (int i = 0; i < 30000; ++i) distinct += "x.g" + std::to_string(i) + ",";
  shapes.push_back({"ThirtyThousandDistinctGroups", "", distinct + "ru.test", "hi\r\n", oneMessageTo("RU.TEST")});

  std::string nested;
  for (int i = 0; i < 17000; ++i) {
    nested += "--" + std::to_string(i) + "\r\nContent-Type:multipart/mixed;boundary=" + std::to_string(i + 1) + "\r\n\r\n";
  }
  shapes.push_back({"NestedMultipart", "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=0\r\n",
                    "fido.test", nested + "--17000\r\n\r\ntoo deep\r\n",
                    [](const std::vector<PackedMessage>& messages) {
                      ASSERT_EQ(messages.size(), 1u);
                      EXPECT_EQ(BodyOf(messages[0]), (std::vector<std::string>{PartsLeftOutNote, ""}));
                    }});
  shapes.push_back({"SubjectFoldedTwoHundredThousandTimes", "Subject: folded" + Repeated("\r\n x", 200000) + "\r\n",
                    "fido.test", "hi\r\n", [](const std::vector<PackedMessage>& messages) {
                      ASSERT_EQ(messages.size(), 1u);
                      EXPECT_EQ(messages[0].subject, ("folded" + Repeated(" x", 40)).substr(0, 71));
                    }});
  // "Привет" in UTF-8 in each encoded word; the blanks between them go.
  shapes.push_back({"ThirtyThousandEncodedWords", "Subject: " + Repeated("=?utf-8?B?0J/RgNC40LLQtdGC?= ", 30000) + "\r\n",
                    "fido.test", "hi\r\n", [](const std::vector<PackedMessage>& messages) {
                      ASSERT_EQ(messages.size(), 1u);
                      EXPECT_EQ(messages[0].subject, Repeated("\x8F\xE0\xA8\xA2\xA5\xE2", 12).substr(0, 71));
                    }, true});
  const std::string decoded = Repeated("a line of the text\n", 36000);
  shapes.push_back({"Base64LineOf900Kilobytes",
                    "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n", "fido.test",
                    EncodeBase64(decoded) + "\r\n", [](const std::vector<PackedMessage>& messages) {
                      ASSERT_EQ(messages.size(), 1u);
                      const std::vector<std::string> body = BodyOf(messages[0]);
                      ASSERT_EQ(body.size(), 36001u);
                      EXPECT_EQ(body.front(), "a line of the text");
                      EXPECT_EQ(body[35999], "a line of the text");
                    }});
  std::string references = "References:";
  for (int i = 0; i < 60000; ++i) references += " <" + std::to_string(i) + "@e.o>";
  shapes.push_back({"SixtyThousandReferences", references + " <d682bc34@p46.f448.n5080.z2.fidonet.org>\r\n",
                    "fido.test", "hi\r\n", [](const std::vector<PackedMessage>& messages) {
                      ASSERT_EQ(messages.size(), 1u);
                      EXPECT_EQ(messages[0].text[2], "\x01REPLY: 2:5080/448.46 d682bc34");
                    }, true});
  shapes.push_back({"SixtyThousandKludgeLines", "", "fido.test", Repeated("\x01SEEN-BY: 1\r\nSEEN-BY: 2\r\n", 30000),
                    [](const std::vector<PackedMessage>& messages) {
                      ASSERT_EQ(messages.size(), 1u);
                      const std::vector<std::string> body = BodyOf(messages[0]);
                      ASSERT_EQ(body.size(), 60001u);
                      EXPECT_EQ(body[0], "@SEEN-BY: 1");
                      EXPECT_EQ(body[59999], " SEEN-BY: 2");
                    }});
  return shapes;
}

TEST_F(PostTest, LargeHostileShapesArePostedInSlices) {
  for (const LargeShape& shape : LargeShapes()) {
    SCOPED_TRACE(shape.name);
    for (const fs::path& file : fs::directory_iterator(inbound)) fs::remove(file);
    const std::string article =
        "From: a <a@b>\r\nNewsgroups: " + shape.newsgroups + "\r\n" + shape.head + "\r\n" + shape.body;
    ASSERT_LT(article.size(), MaxArticleBytes);
    EXPECT_EQ(Post(article + ".\r\n"), Accepted);
    shape.check(WrittenMessages());

    LineList lines;
    for (std::size_t start = 0; start < article.size();) {
      const std::size_t end = article.find("\r\n", start);
      lines.push_back(article.substr(start, end - start));
      start = end + 2;
    }
    lines.push_back(".");
    Sliced<PostedArticle> work = ConvertArticle(lines, "2:5020/77", "2:5020/77.98", "2:5020/77 00000001", Charset::Koi8R);
    std::size_t pauses = 0;
    while (work.Resume()) ++pauses;
    EXPECT_GE(pauses, shape.onePiece ? 1 : article.size() / (2 * SliceBytes)) << pauses;
  }
}

// The conversion gives the loop back between its slices: a reader's command that arrives
// meanwhile is answered before the post is.
TEST_F(PostTest, OtherConnectionsAreServedWhileAPostIsConverted) {
  const SocketId reader = server.Accept(slots);
  server.TakeOutput(reader);
  server.Feed(socket, "POST\r\nNewsgroups: " + Repeated("fido.test,", 100000) + "\r\n\r\nhi\r\n.\r\n");
  DataArrived(slots, server, socket);
  EXPECT_EQ(test::Lines(server.TakeOutput(socket)), std::vector<std::string>{Accepted[0]});
  server.Arrive(slots, reader, "XYZZY\r\n");
  EXPECT_EQ(test::Lines(server.TakeOutput(reader)), std::vector<std::string>{"500 Command not recognized"});
  server.RunTimersFor(0);
  EXPECT_EQ(test::Lines(server.TakeOutput(socket)), std::vector<std::string>{Accepted[1]});
  ASSERT_EQ(WrittenMessages().size(), 1u);
}

// A peer that leaves while its post is converted leaves nothing behind: no packet, no work
// file, no temporary file.
TEST_F(PostTest, APeerGoneWhileItsPostIsConvertedLeavesNothing) {
  server.Feed(socket, "POST\r\nNewsgroups: fido.test\r\n\r\n" + Repeated("line of a long text\r\n", 45000) + ".\r\n");
  DataArrived(slots, server, socket);
  EXPECT_EQ(test::Lines(server.TakeOutput(socket)), std::vector<std::string>{Accepted[0]});
  PeerClosed(slots, socket);
  server.RunTimersFor(0);
  ExpectNothingWritten();
  EXPECT_EQ(FileNames(dir), (std::vector<std::string>{"elsewhere", "inbound"}));
}

// FTN replies go to the parent's author: a follow-up without X-Comment-To is addressed to the
// sender of the message its References name, when an area holds it; otherwise to "All".
TEST_F(PostTest, FollowUpsGoToTheParentsAuthor) {
  fixtures::FixtureMessage parent;
  parent.From = "Ivan \x8F\xA5\xE2\xE0\xAE\xA2";  // CP866, as the base stores it
  parent.MsgId = "2:5020/1 0001abcd";
  parent.Subject = "Hello";
  // A parent without MSGID, and one whose MSGID makes no Message-ID of its own: each is
  // followed up by the Message-ID the gate serves for it, which names no FTN message; the
  // REPLY then comes from the parent's MSGID as stored, where it has one.
  fixtures::FixtureMessage unnamed = parent;
  unnamed.From = "Anna Nomsgid";
  unnamed.MsgId = "";
  fixtures::FixtureMessage mapped = parent;
  mapped.From = "Boris Badmsgid";
  mapped.MsgId = "2:5020/1";
  const std::string base = (dir / "fidotest").string();
  ASSERT_TRUE(fixtures::WriteJamBase(base, {parent, unnamed, mapped}));
  slots.shared.areas = std::make_shared<const AreaList>(std::vector<Area>{{"FIDO.TEST", base, 'J'}});
  BaseReader reader(base, ReadMode::AsAsked);
  const std::string unnamedId = StoredMessageId(reader, 'J', ArticleOffset(reader, 'J', 2), "FIDO.TEST", "", "");
  ASSERT_TRUE(unnamedId.ends_with("@fido.test.nomsgid.fidonet.org>")) << unnamedId;
  const std::string mappedId = MessageIdOf(mapped.MsgId);
  struct FollowUpCase {
    const char* name;
    std::string head;
    std::string to;
    std::string reply;  // the message's REPLY kludge; empty for none
  } cases[] = {
      {"follow-up", "References: <0001abcd@p0.f1.n5020.z2.fidonet.org>\r\n", parent.From,
       "\x01REPLY: 2:5020/1 0001abcd"},
      {"follow-up to a message without MSGID", "References: " + unnamedId + "\r\n", unnamed.From, ""},
      {"follow-up to a message of a bad MSGID", "References: " + mappedId + "\r\n", mapped.From,
       "\x01REPLY: 2:5020/1"},
      {"named recipient", "References: <0001abcd@p0.f1.n5020.z2.fidonet.org>\r\nX-Comment-To: Anna\r\n", "Anna",
       "\x01REPLY: 2:5020/1 0001abcd"},
      {"parent unknown", "References: <ffff0000@p0.f1.n5020.z2.fidonet.org>\r\n", "All",
       "\x01REPLY: 2:5020/1 ffff0000"},
      {"no References", "", "All", ""},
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
    const auto reply = std::find_if(written[0].text.begin(), written[0].text.end(),
                                    [](const std::string& line) { return line.starts_with("\x01REPLY:"); });
    EXPECT_EQ(reply == written[0].text.end() ? "" : *reply, c.reply);
  }
}

// Under served names a post reaches an area by its served name in any case, or by its bare
// tag; the packet names each area by its tag, once. A post naming no carried area is refused.
TEST_F(PostTest, PostsReachAreasByServedNameOrBareTag) {
  slots.shared.areas = std::make_shared<const AreaList>(
      std::vector<Area>{{"FIDO.TEST", "/bases/fidotest", 'J'}, {"RU.TEST", "/bases/rutest", 'S'}},
      GroupNaming{GroupNameForm::Lower, "fido."});
  const struct {
    const char* newsgroups;
    std::vector<std::string> areas;  // the AREA lines packed, in order; none: refused
  } cases[] = {
      {"fido.fido.test", {"AREA:FIDO.TEST"}},
      {"FIDO.RU.TEST, fido.fido.test", {"AREA:RU.TEST", "AREA:FIDO.TEST"}},
      {"RU.TEST", {"AREA:RU.TEST"}},
      {"fido.test,fido.ru.test,ru.test", {"AREA:FIDO.TEST", "AREA:RU.TEST"}},
      {"fido.no.such,fido.ru.test", {"AREA:RU.TEST"}},
      {"fido.fido.no.such", {}},
      {"fido.", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.newsgroups);
    for (const fs::path& file : fs::directory_iterator(inbound)) fs::remove(file);
    const std::vector<std::string> replies = Post(std::string("Newsgroups: ") + c.newsgroups +
                                                  "\r\nFrom: Olga <olga@example.org>\r\nSubject: hi\r\n\r\nhello\r\n.\r\n");
    if (c.areas.empty()) {
      EXPECT_EQ(replies, Failed("no such newsgroup"));
      EXPECT_EQ(FileNames(inbound), std::vector<std::string>());
      continue;
    }
    EXPECT_EQ(replies, Accepted);
    std::vector<std::string> areas;
    for (const PackedMessage& message : WrittenMessages()) areas.push_back(message.text.front());
    EXPECT_EQ(areas, c.areas);
  }
}

// With FtnQuotes, a follow-up's "> " quotes become FTN quotes with the initials of the author
// it answers; other posts, and every post without the setting, keep their lines.
TEST_F(PostTest, FollowUpQuotesBecomeFtnQuotesWhenAskedFor) {
  fixtures::FixtureMessage parent;
  parent.From = "Ivan \x8F\xA5\xE2\xE0\xAE\xA2";  // CP866, as the base stores it
  parent.MsgId = "2:5020/1 0001abcd";
  const std::string base = (dir / "fidotest").string();
  ASSERT_TRUE(fixtures::WriteJamBase(base, {parent}));
  slots.shared.areas = std::make_shared<const AreaList>(std::vector<Area>{{"FIDO.TEST", base, 'J'}});
  const std::string followUp = "References: <0001abcd@p0.f1.n5020.z2.fidonet.org>\r\n";
  const std::vector<std::string> quoted = {"> you wrote", ">> earlier", "my answer", " AB> kept"};
  const struct {
    const char* name;
    bool setting;
    std::string head;
    std::vector<std::string> body;
  } cases[] = {
      {"follow-up", true, followUp, {" I\x8F> you wrote", " I\x8F>> earlier", "my answer", " AB> kept"}},
      {"named recipient", true, followUp + "X-Comment-To: Anna Maria Schmidt Weber\r\n",
       {" AMS> you wrote", " AMS>> earlier", "my answer", " AB> kept"}},
      {"not a follow-up", true, "", quoted},
      {"setting off", false, followUp, quoted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    slots.shared.settings.FtnQuotes = c.setting;
    for (const fs::path& file : fs::directory_iterator(inbound)) fs::remove(file);
    EXPECT_EQ(Post("Newsgroups: fido.test\r\nFrom: Olga <olga@example.org>\r\n" + c.head +
                   "\r\n> you wrote\r\n>> earlier\r\nmy answer\r\n AB> kept\r\n.\r\n"),
              Accepted);
    const std::vector<PackedMessage> written = WrittenMessages();
    ASSERT_EQ(written.size(), 1u);
    const std::vector<std::string> body = BodyOf(written[0]);
    EXPECT_EQ(std::vector<std::string>(body.begin(), body.begin() + 4), c.body);
  }
}

// The rate limit's clock: the test moves it.
DaysSince1899 RateClockNow = 0;
DaysSince1899 RateClock() { return RateClockNow; }
void AdvanceRateClock(double seconds) { RateClockNow += seconds / 86400.0; }

// Posts per minute and per hour are bounded per logged-in user and, without a log-in, per
// peer address; a post over either bound is refused with the wait and writes nothing.
TEST_F(PostTest, PostsAreRateLimitedPerPoster) {
  RateClockNow = FixedClock();
  slots.shared.clock = RateClock;
  std::vector<std::string> log;
  slots.shared.log = [&log](std::string_view line) { log.emplace_back(line); };
  slots.shared.settings.PostsPerMinute = 2;
  slots.shared.settings.PostsPerHour = 3;
  const auto packets = [&] { return FileNames(inbound).size(); };
  EXPECT_EQ(Post(UsualArticle), Accepted);
  AdvanceRateClock(10);
  EXPECT_EQ(Post(UsualArticle), Accepted);
  AdvanceRateClock(5);
  EXPECT_EQ(Post(UsualArticle), Failed("rate limit, try again in 45 s"));
  EXPECT_EQ(packets(), 2u);
  EXPECT_EQ(log.back(), "post refused: slot 1: rate limit, try again in 45 s");
  // Another address has a limit of its own.
  const SocketId other = server.Accept(slots, "127.0.0.2");
  server.TakeOutput(other);
  server.Arrive(slots, other, "POST\r\n" + UsualArticle);
  EXPECT_EQ(test::Lines(server.TakeOutput(other)), Accepted);
  AdvanceRateClock(45);
  EXPECT_EQ(Post(UsualArticle), Accepted);
  AdvanceRateClock(60);
  EXPECT_EQ(Post(UsualArticle), Failed("rate limit, try again in 3480 s"));
  // 0 turns a bound off.
  slots.shared.settings.PostsPerHour = 0;
  EXPECT_EQ(Post(UsualArticle), Accepted);
  EXPECT_EQ(packets(), 5u);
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

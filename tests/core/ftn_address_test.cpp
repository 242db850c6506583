// Tests of the FTN address functions: parsing with its partial results, the usable-address
// test, the Internet domain form, Message-IDs and From values.
#include "ftn/ftn_address.h"

#include <gtest/gtest.h>

#include <set>

#include "core/charsets.h"
#include "core/encoded_words.h"

namespace drav {
namespace {

const std::string D = FtnInternetDomain;

TEST(FtnAddress, ParseAndInternetForms) {
  const struct {
    std::string text;
    std::uint16_t zone, net, node, point;
    bool usable;
    std::string internet;
  } cases[] = {
      {"1:234/5.6", 1, 234, 5, 6, true, "p6.f5.n234.z1." + D},
      {" \t1:234/5\t ", 1, 234, 5, 0, true, "p0.f5.n234.z1." + D},
      {"1:234/5.6@othernet", 1, 234, 5, 6, true, "p6.f5.n234.z1." + D},
      {"(1:234/5.6)", 0, 234, 5, 0, false, "p6.f5.n234.z1." + D},
      {"234/5", 0, 0, 0, 0, false, "234/5"},
      {"1:234", 1, 0, 0, 0, false, "1:234"},
      {"0:234/5", 0, 234, 5, 0, false, "0:234/5"},
      {"1:234/0", 1, 234, 0, 0, true, "p0.f0.n234.z1." + D},
      {"1:x/5", 1, 0, 5, 0, false, "1:x/5"},
      {"1:234/5.6.7", 1, 234, 5, 0, true, "p0.f5.n234.z1." + D},
      {"1:65537/5", 1, 1, 5, 0, true, "p0.f5.n1.z1." + D},
      {"1:-1/5", 1, 65535, 5, 0, true, "p0.f5.n65535.z1." + D},
      {"1:99999999999/5", 1, 0, 5, 0, false, "1:99999999999/5"},
      {"1: 234/+5", 1, 234, 5, 0, true, "p0.f5.n234.z1." + D},
      {"1:234 /5", 1, 0, 5, 0, false, "1:234 /5"},
      {"abc", 0, 0, 0, 0, false, "abc"},
      {"", 0, 0, 0, 0, false, ""},
  };
  for (const auto& c : cases) {
    const FtnAddress a = ParseFtnAddress(c.text);
    EXPECT_EQ(a.Zone, c.zone) << c.text;
    EXPECT_EQ(a.Net, c.net) << c.text;
    EXPECT_EQ(a.Node, c.node) << c.text;
    EXPECT_EQ(a.Point, c.point) << c.text;
    EXPECT_EQ(IsFtnAddress(c.text), c.usable) << c.text;
    // The Internet form, as a From value without reply address shows it; text that is no
    // domain leaves the domain unknown.
    const bool domain = c.internet.find_first_of(": ") == std::string::npos && !c.internet.empty();
    EXPECT_EQ(FromValue("A", "A", "", "", c.text), "\"A\" <A@" + (domain ? c.internet : UnknownSenderDomain) + ">")
        << c.text;
  }
}

// A MSGID that makes a valid msg-id gives it; one that cannot is mapped to a valid one of
// the gate's own form, the same for the same value and another for another; a message
// without MSGID has one of its content and area.
TEST(FtnAddress, MessageIdOf) {
  const std::string mapped = "@badmsgid." + D + ">";
  const struct {
    std::string msgId;
    std::string messageId;  // "mapped": the gate's mapped form
  } cases[] = {
      {"1:234/5.6 1a2b3c4d", "<1a2b3c4d@p6.f5.n234.z1." + D + ">"},
      {"  1:234/5   1a2b3c4d extra", "<1a2b3c4d@p0.f5.n234.z1." + D + ">"},
      {"abc 123", "<123@abc>"},
      {"fidonet.org 33333333", "<33333333@fidonet.org>"},
      {"2:5020/1@fidonet 1234abcd", "<1234abcd@p0.f1.n5020.z2." + D + ">"},
      {"", "mapped"},                           // no MSGID at all (a message takes ContentMessageId)
      {"2:5020/1", "mapped"},                   // no serial
      {"2:5020/1 a\"b", "mapped"},
      {"2:5020/1\t1234abcd", "mapped"},        // a tab is no blank between the words
      {"2:5020/1 \x8F\xE0\xA8\xA2", "mapped"},  // 8-bit bytes
      {"<abc>@host 1234abcd", "mapped"},
      {"2:5020/1 <1234>", "mapped"},
      {"bad..domain 1234abcd", "mapped"},
      {".dot 1234abcd", "mapped"},
      {"\"John Doe\"@host 1234abcd", "mapped"},
      {"2:5020/1 " + std::string(300, 'x'), "mapped"},  // too long for a Message-ID
      // The gate's own forms are never taken from a MSGID.
      {"badmsgid." + D + " 0123456789abcdef", "mapped"},
      {"ru.test.nomsgid." + D + " 0123456789abcdef", "mapped"},
  };
  // The blanks around a value are none of its own: a REPLY written with them names the same.
  EXPECT_EQ(MessageIdOf(" 2:5020/1 \x8F\xE0\xA8\xA2 "), MessageIdOf("2:5020/1 \x8F\xE0\xA8\xA2"));
  std::set<std::string> seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msgId);
    const std::string id = MessageIdOf(c.msgId);
    EXPECT_TRUE(IsValidMessageId(id)) << id;
    EXPECT_EQ(MessageIdOf(c.msgId), id);
    if (c.messageId == "mapped") {
      EXPECT_TRUE(id.ends_with(mapped)) << id;
      EXPECT_EQ(id.size(), 1 + 16 + mapped.size()) << id;
      EXPECT_EQ(MsgIdOf(id), "") << "no REPLY is made of it";
    } else {
      EXPECT_EQ(id, c.messageId);
    }
    EXPECT_TRUE(seen.insert(id).second) << "two values, one Message-ID: " << id;
  }
  // Of content: distinct for each area and each content, of a form no MSGID gives, no MSGID
  // made of it.
  const std::string first = ContentMessageId("RU.TEST", 1);
  EXPECT_EQ(first, ContentMessageId("RU.TEST", 1));
  EXPECT_TRUE(first.ends_with("@ru.test.nomsgid." + D + ">")) << first;
  for (const std::string& other : {ContentMessageId("RU.TEST", 2), ContentMessageId("RU.OLD", 1),
                                   ContentMessageId("R50.SYSOP", 1), ContentMessageId("..!odd tag..", 1),
                                   ContentMessageId("", 1)}) {
    EXPECT_TRUE(IsValidMessageId(other)) << other;
    EXPECT_NE(other, first);
    EXPECT_TRUE(seen.insert(other).second) << other;
    EXPECT_EQ(MsgIdOf(other), "") << other;
  }
  EXPECT_EQ(ContentMessageId("..!odd tag..", 1).substr(17), "@!odd.tag.nomsgid." + D + ">");
  EXPECT_TRUE(IsValidMessageId(ContentMessageId(std::string(400, 'A'), 1)));
  EXPECT_FALSE(HasMsgId(" \t\x01 "));
  EXPECT_TRUE(HasMsgId(" x"));
}

TEST(FtnAddress, ValidMessageIds) {
  for (const char* id : {"<a@b>", "<a.b@c.d>", "<1a2b@[127.0.0.1]>", "<!#$%&'*+-/=?^_`{|}~@x>"}) {
    EXPECT_TRUE(IsValidMessageId(id)) << id;
  }
  for (const char* id : {"<@>", "<a@>", "<@b>", "a@b", "<a b@c>", "<a..b@c>", "<.a@c>", "<a.@c>", "<a@b..c>",
                         "<a@b@c>", "<a@[b]c>", "<a\x80@b>", "<a@b>>", "<<a@b>", "<a@[b\\]>"}) {
    EXPECT_FALSE(IsValidMessageId(id)) << id;
  }
}

// The From value of names and addresses in every served charset, the name written as a head
// writes it: ASCII names quoted, others as encoded words of the charset, and only ASCII
// inside the angle brackets.
TEST(FtnAddress, FromValue) {
  const struct {
    std::string name, replyAddr, rfcReplyTo, fromAddr;
    Charset served;
    std::string value;
  } cases[] = {
      {"A Reader", "", "", "1:234/5.6", Charset::Koi8R, "\"A Reader\" <A.Reader@p6.f5.n234.z1." + D + ">"},
      {"A Reader", "reader@example.org", "other@example.org", "1:234/5.6", Charset::Koi8R,
       "\"A Reader\" <reader@example.org>"},
      {"A Reader", "", "other@example.org", "1:234/5.6", Charset::Koi8R, "\"A Reader\" <other@example.org>"},
      {"Sys\"op", "", "", "garbage", Charset::Koi8R, "\"Sys\\\"op\" <Sys.op@garbage>"},
      {"Back\\slash", "", "", "1:2/3", Charset::Koi8R, "\"Back\\\\slash\" <Back.slash@p0.f3.n2.z1." + D + ">"},
      // What no address can hold: dots for it, and an unknown domain for no domain.
      {"Ivan A. Petrov", "", "", "1:2/3", Charset::Koi8R, "\"Ivan A. Petrov\" <Ivan.A.Petrov@p0.f3.n2.z1." + D + ">"},
      {"(Sys) <op>, Jr.", "", "", "", Charset::Koi8R, "\"(Sys) <op>, Jr.\" <Sys.op.Jr@unknown.invalid>"},
      {"", "", "", "1:x/5", Charset::Koi8R, "\"\" <unknown@unknown.invalid>"},
      {"Name", "", "", "bad..domain", Charset::Koi8R, "\"Name\" <Name@unknown.invalid>"},
      {"Tab\tName\x01", "", "", "1:2/3", Charset::Koi8R, "\"Tab\tName \" <Tab.Name@p0.f3.n2.z1." + D + ">"},
      // Reply addresses that are none give way; one in brackets of its own is taken from them.
      {"A", "not an address", "also not", "1:2/3", Charset::Koi8R, "\"A\" <A@p0.f3.n2.z1." + D + ">"},
      {"A", "<a@b>", "", "1:2/3", Charset::Koi8R, "\"A\" <a@b>"},
      {"A", "Someone <x@example.org>", "", "1:2/3", Charset::Koi8R, "\"A\" <x@example.org>"},
      {"A", "a@", "r@example.org", "1:2/3", Charset::Koi8R, "\"A\" <r@example.org>"},
      {"Иван Петров", "", "", "2:5020/12", Charset::Koi8R,
       "=?koi8-r?B?6dfBziDwxdTSz9c=?= <Ivan.Petrov@p0.f12.n5020.z2." + D + ">"},
      {"Иван Петров", "", "", "2:5020/12", Charset::Win1251,
       "=?windows-1251?B?yOLg7SDP5fLw7uI=?= <Ivan.Petrov@p0.f12.n5020.z2." + D + ">"},
      {"Иван Петров", "", "", "2:5020/12", Charset::Utf8,
       "=?utf-8?B?0JjQstCw0L0g0J/QtdGC0YDQvtCy?= <Ivan.Petrov@p0.f12.n5020.z2." + D + ">"},
      {"Иван", "иван@пример.рф", "", "", Charset::Utf8, "=?utf-8?B?0JjQstCw0L0=?= <ivan@primer.rf>"},
      {"Иван", "", "", "Дом", Charset::Koi8R, "=?koi8-r?B?6dfBzg==?= <Ivan@Dom>"},
      // A name that the charset writes in ASCII look-alikes is quoted as an ASCII one.
      {"José Núñez", "", "", "1:2/3", Charset::Koi8R, "\"Jose Nunez\" <Jose.Nunez@p0.f3.n2.z1." + D + ">"},
      {"José Núñez", "", "", "1:2/3", Charset::Utf8,
       "=?utf-8?B?Sm9zw6kgTsO6w7Fleg==?= <Jose.Nunez@p0.f3.n2.z1." + D + ">"},
  };
  for (const auto& c : cases) {
    const std::string display = EncodeHeaderValue(c.name, c.served, WordEncoding::B, HeaderPart::Phrase);
    const std::string value = FromValue(display, c.name, c.replyAddr, c.rfcReplyTo, c.fromAddr);
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_TRUE(IsAscii(value)) << c.name;
  }
}

// The gate's one mapping each way: a MSGID read from a base comes back from its Message-ID,
// so a follow-up's REPLY equals its parent's MSGID.
TEST(FtnAddress, MsgIdRoundTrips) {
  for (const char* msgId : {"2:5080/448.46 d682bc34", "2:5020/999 1a2b3c4d", "1:1/1.65535 00000000",
                            "2:5020/999 rutest", "example.org 0c4ba7d9", "vm DEADBEEF"}) {
    EXPECT_EQ(MsgIdOf(MessageIdOf(msgId)), msgId) << msgId;
  }
}

TEST(FtnAddress, MsgIdOfMessageIds) {
  const struct {
    const char* messageId;
    const char* msgId;
  } cases[] = {
      {"<d682bc34@P46.F448.N5080.Z2.FIDONET.ORG>", "2:5080/448.46 d682bc34"},
      {" <x@p0.f1.n2.z3.fidonet.org> ", "3:2/1 x"},
      // Any other Message-ID: its domain and the CRC-32 of the whole Message-ID.
      {"<20261222062543.24172924@vm>", "vm 0c4ba7d9"},
      {"<rutest@example.org>", "example.org 74800913"},
      {"<x@p0.f999.n5020.z0.fidonet.org>", "p0.f999.n5020.z0.fidonet.org c53e94f3"},
      {"<a@p70000.f1.n1.z1.fidonet.org>", "p70000.f1.n1.z1.fidonet.org 4830e27d"},
      // Nothing that could stand in a MSGID.
      {"<noat>", ""},
      {"<@example.org>", ""},
      {"<a@>", ""},
      {"<a b@c>", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(MsgIdOf(c.messageId), c.msgId) << c.messageId;
}

TEST(FtnAddress, NewMsgIdSerialsNeverRepeat) {
  MsgIdSerials serials;
  const double second = 1766384743.0;
  const std::uint32_t first = NextMsgIdSerial(serials, second);
  EXPECT_EQ(first, static_cast<std::uint32_t>(static_cast<std::uint64_t>(second * 16)));
  // Within one sixteenth, and when the clock steps back, the serials still go up.
  EXPECT_EQ(NextMsgIdSerial(serials, second), first + 1);
  EXPECT_EQ(NextMsgIdSerial(serials, second - 60), first + 2);
  EXPECT_EQ(NextMsgIdSerial(serials, second + 1), first + 16);
  // Past the 32-bit wrap they go on from the clock.
  MsgIdSerials wrapping{0xFFFFFFFFu, true};
  EXPECT_EQ(NextMsgIdSerial(wrapping, 1.0), 16u);
  EXPECT_EQ(NewMsgId("2:5020/77", 0xABCu), "2:5020/77 00000abc");
}

}  // namespace
}  // namespace drav

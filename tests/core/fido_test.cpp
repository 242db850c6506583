// Tests of the FTN address functions: parsing with its partial results, the usable-address
// test, the Internet domain form, Message-IDs and From values.
#include "fido/Fido.h"

#include <gtest/gtest.h>

namespace drav {
namespace {

const std::string D = FtnInternetDomain;

TEST(Fido, ParseAndInternetForms) {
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
    EXPECT_EQ(FtnToInternet(c.text), c.internet) << c.text;
  }
}

TEST(Fido, MessageIdOf) {
  EXPECT_EQ(MessageIdOf("1:234/5.6 1a2b3c4d"), "<1a2b3c4d@p6.f5.n234.z1." + D + ">");
  EXPECT_EQ(MessageIdOf("  1:234/5   1a2b3c4d extra"), "<1a2b3c4d@p0.f5.n234.z1." + D + ">");
  EXPECT_EQ(MessageIdOf(""), "<@>");
  EXPECT_EQ(MessageIdOf("abc 123"), "<123@abc>");
}

TEST(Fido, FromValue) {
  EXPECT_EQ(FromValue("A Reader", "", "", "1:234/5.6"),
            "\"A Reader\" <A.Reader@p6.f5.n234.z1." + D + ">");
  EXPECT_EQ(FromValue("A Reader", "reader@example.org", "other@example.org", "1:234/5.6"),
            "\"A Reader\" <reader@example.org>");
  EXPECT_EQ(FromValue("A Reader", "", "other@example.org", "1:234/5.6"),
            "\"A Reader\" <other@example.org>");
  EXPECT_EQ(FromValue("Sys\"op", "", "", "garbage"), "\"Sys\"op\" <Sys\"op@garbage>");
}

}  // namespace
}  // namespace drav

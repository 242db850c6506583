// Tests of the wildcard masks: one table of masks against texts (runs, single characters,
// letter case, addresses), and masks whose naive matching would take exponential time.
#include "core/wildmat.h"

#include <gtest/gtest.h>

#include <string>

namespace drav {
namespace {

TEST(Wildmat, MatchMask) {
  const struct {
    const char* mask;
    const char* text;
    bool match;
  } cases[] = {
      // A "*" takes any run, the empty one included; the empty mask only the empty text.
      {"*", "", true},
      {"*", "anything.at.all", true},
      {"**", "abc", true},
      {"", "", true},
      {"", "a", false},
      {"a*", "a", true},
      {"*a", "", false},
      // The whole text must match: no piece may float at either end.
      {"192.168.*", "192.168.0.1", true},
      {"192.168.*", "10.192.168.1", false},
      {"*.ru", "host.ru", true},
      {"*.ru", "host.ru.net", false},
      {"localhost", "localhost", true},
      {"localhost", "localhost2", false},
      {"localhost", "local", false},
      {"local*", "localhost", true},
      {"*host*", "mylocalhostname", true},
      // A piece that occurs more than once is tried at every occurrence.
      {"*a", "aba", true},
      {"*.1", "127.0.1.1", true},
      {"127.*.1", "127.0.1.1", true},
      {"10.*.1", "10.1.1.1", true},
      {"10.*.1", "10.1.1.2", false},
      {"*.ru", "host.rugby.ru", true},
      {"*.ru", "host.rugby.rux", false},
      {"a*b*z", "axbyz", true},
      {"a*b*z", "abzbz", true},
      {"a*b*z", "axbyzq", false},
      {"*ab*ab", "xabyabab", true},
      {"*ab*ab", "xabyaba", false},
      // "?" is exactly one character, also next to a "*".
      {"?", "x", true},
      {"?", "", false},
      {"?", "xy", false},
      {"1?.0.0.*", "10.0.0.7", true},
      {"1?.0.0.*", "1.0.0.7", false},
      {"*?", "", false},
      {"*?", "a", true},
      {"?*?", "a", false},
      {"?*?", "ab", true},
      {"*.?", "10.0.0.1", true},
      {"*.?", "10.0.0.12", false},
      // Letters compare without regard to case; nothing else is folded.
      {"*.RU", "host.ru", true},
      {"LocalHost", "LOCALHOST", true},
      {"fe80::*", "FE80::1", true},
      {"FE80::*", "fe80::1%eth0", true},
      {"[", "{", false},
      {"@", "`", false},
      {"\xC0", "\xE0", false},
      // IPv6 addresses are text like any other.
      {"::1", "::1", true},
      {"::1", "::11", false},
      {"*:*", "::1", true},
      {"::ffff:127.0.0.*", "::ffff:127.0.0.1", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchMask(c.mask, c.text), c.match) << "mask '" << c.mask << "', text '" << c.text << "'";
  }
}

// Masks of many stars against long texts that almost match: a matcher that tries every way
// of dividing the text among the stars would not finish.
TEST(Wildmat, ManyStarsDoNotBlowUp) {
  std::string stars;
  for (int i = 0; i < 40; ++i) stars += "*a";
  const std::string as(20000, 'a');
  EXPECT_FALSE(MatchMask(stars + "*b", as));
  EXPECT_TRUE(MatchMask(stars + "*b", as + "b"));
  EXPECT_TRUE(MatchMask(stars, as));
  EXPECT_FALSE(MatchMask(stars, std::string(39, 'a')));
  EXPECT_FALSE(MatchMask(std::string(200, '*') + std::string(100, '?') + "b", std::string(20000, 'a')));
}

TEST(Wildmat, LongTexts) {
  const std::string longHost = std::string(400, 'h') + ".example.ru";
  EXPECT_TRUE(MatchMask("*.example.ru", longHost));
  EXPECT_TRUE(MatchMask("h*ru", longHost));
  EXPECT_FALSE(MatchMask("*.example.net", longHost));
  EXPECT_TRUE(MatchMask(std::string(300, '?'), std::string(300, 'x')));
  EXPECT_FALSE(MatchMask(std::string(300, '?'), std::string(299, 'x')));
}

}  // namespace
}  // namespace drav

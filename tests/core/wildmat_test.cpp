// Tests of the wildcard masks: the "?" pattern search and the first-occurrence matching
// of "*"-separated pieces, on short and on long texts.
#include "core/wildmat.h"

#include <gtest/gtest.h>

#include <string>

namespace drav {
namespace {

TEST(Wildmat, FindPattern) {
  EXPECT_EQ(FindPattern("b?d", "abcde"), 2);
  EXPECT_EQ(FindPattern("x", ""), 0);
  EXPECT_EQ(FindPattern("", ""), 0);
  EXPECT_EQ(FindPattern("", "abc"), 1);
  EXPECT_EQ(FindPattern("abcd", "abc"), 0);
  EXPECT_EQ(FindPattern("cd", "abcd"), 3);
  EXPECT_EQ(FindPattern("C", "abc"), 0);
  EXPECT_EQ(FindPattern("z", std::string(1000, 'a') + "z"), 1001);
}

TEST(Wildmat, MatchMask) {
  const struct {
    const char* mask;
    const char* text;
    bool match;
  } cases[] = {
      {"*", "", true},
      {"*", "anything.at.all", true},
      {"", "", true},
      {"", "a", false},
      {"192.168.*", "192.168.0.1", true},
      {"192.168.*", "10.192.168.1", false},
      {"*.ru", "host.ru", true},
      {"*.ru", "host.ru.net", false},
      {"*a", "aba", false},
      {"?", "x", true},
      {"?", "", false},
      {"?", "xy", false},
      {"a*b*z", "axbyz", true},
      {"a*b*z", "axbyzq", false},
      {"*.RU", "host.ru", false},
      {"localhost", "localhost", true},
      {"localhost", "localhost2", false},
      {"local*", "localhost", true},
      {"*host*", "mylocalhostname", true},
      {"1?.0.0.*", "10.0.0.7", true},
      {"**", "abc", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchMask(c.mask, c.text), c.match) << c.mask << " / " << c.text;
  }
}

TEST(Wildmat, LongTextsMatchAnywhere) {
  const std::string longHost = std::string(400, 'h') + ".example.ru";
  EXPECT_TRUE(MatchMask("*.example.ru", longHost));
  EXPECT_TRUE(MatchMask("h*ru", longHost));
  EXPECT_FALSE(MatchMask("*.example.net", longHost));
  EXPECT_TRUE(MatchMask(std::string(300, '?'), std::string(300, 'x')));
}

}  // namespace
}  // namespace drav

// Tests of the newsgroup wildmats: one table of wildmats against group names (lists,
// negation, the last match deciding, letter case).
#include "core/newsgroup_wildmat.h"

#include <gtest/gtest.h>

namespace drav {
namespace {

TEST(NewsgroupWildmat, LastMatchingPatternDecides) {
  const struct {
    const char* wildmat;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "RU.TEST", true},
      {"ru.*", "RU.TEST", true},
      {"RU.T?ST", "ru.test", true},
      {"ru.*", "FIDO.RU", false},
      {"ru.test", "RU.TEST.X", false},
      // A list: any pattern may match; none matching is no match.
      {"fido.*,ru.*", "RU.TEST", true},
      {"fido.*,su.*", "RU.TEST", false},
      // "!" refuses what it matches, unless a later pattern matches again.
      {"ru.*,!ru.test", "RU.TEST", false},
      {"ru.*,!ru.test", "RU.OLD", true},
      {"ru.*,!ru.t*,ru.test", "RU.TEST", true},
      {"ru.*,!ru.t*,ru.test", "RU.TALK", false},
      {"!ru.test", "RU.TEST", false},
      {"!ru.test", "RU.OLD", false},
      {"!ru.test,*", "RU.TEST", true},
      // Empty patterns match no group name; "!" alone refuses none.
      {"", "RU.TEST", false},
      {",", "RU.TEST", false},
      {"ru.*,", "RU.TEST", true},
      {"ru.*,!", "RU.TEST", true},
      // Classes and escapes stand for themselves.
      {"ru.[t]est", "RU.TEST", false},
      {"ru.[t]est", "RU.[T]EST", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchWildmat(c.wildmat, c.name), c.match) << c.wildmat << " against " << c.name;
  }
}

}  // namespace
}  // namespace drav

// Tests of the area list: which areas.bbs lines become areas, their tags, paths and kinds,
// and the look-ups by tag, against real base files in a temporary directory.
#include "msgbase/area_list.h"

#include <gtest/gtest.h>

#include "tools/fixtures/FixtureFiles.h"
#include "core/settings.h"

namespace drav {
namespace {

using fixtures::TempDir;
using fixtures::WriteWholeFile;

class AreaListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"Jam1.jdx", "Jam2.jdx", "sq1.sqd", "sq2.sqd", "OnlySqd.sqd"})
      WriteWholeFile(dir_.File(name), "");
    Settings.AreasBbsPath = dir_.File("areas.bbs");
  }
  void TearDown() override { Settings = SettingsRecord(); }

  // Loads an areas.bbs whose text has "@" in place of the temporary directory.
  void Load(std::string text) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at))
      text.replace(at, 1, dir_.Path() + "/");
    WriteWholeFile(Settings.AreasBbsPath, text);
    LoadAreaList();
  }
  std::string Base(const char* name) const { return dir_.File(name); }

  TempDir dir_;
};

TEST_F(AreaListTest, KeepsOnlyAreaLinesWhoseBaseExists) {
  const struct {
    const char* text;
    std::vector<std::string> tags;
    std::vector<std::string> kinds;
  } cases[] = {
      {"My System ! Sysop\r\n; comment\r\n\r\n  \r\n#!@Jam1 X\r\n", {}, {}},
      {"!\n$\n  !  \n$@missing MISSING\n", {}, {}},
      {"!@Jam1 ONE\r\n$@missing TWO\r\n$@sq1 THREE 2:5020/1\r\n", {"ONE", "THREE"}, {"J", "S"}},
      {"!@OnlySqd ONLY.SQD\n$@Jam2 ONLY.JDX\n", {"ONLY.SQD", "ONLY.JDX"}, {"J", "S"}},
      {"\t  !@Jam1 \t ru.fido   2:5020/1 2:5020/2  \r\n", {"RU.FIDO"}, {"J"}},
      {"!@Jam1\n", {""}, {"J"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Load(c.text);
    ASSERT_EQ(AreaList.size(), c.tags.size());
    ASSERT_EQ(AreaKinds, c.kinds);
    for (std::size_t i = 0; i < c.tags.size(); ++i) EXPECT_EQ(AreaTag(AreaList[i]), c.tags[i]);
  }
}

// A listing's walk gives every area the path that a search by its tag gives: the first entry
// of a duplicate tag, nothing for an empty tag, and the same after a reload in the middle.
TEST_F(AreaListTest, WalkFindsThePathsTheSearchFinds) {
  const char* first = "!@Jam1 ONE\n$@sq1 TWO\n!@Jam2 ONE\n!@Jam1\n$@sq2 THREE\n";
  const char* second = "$@sq2 THREE\n!@Jam2 ONE\n!@Jam1 ONE\n";
  Load(first);
  AreaWalk walk;
  for (std::size_t i = 0; i < AreaList.size(); ++i) {
    const std::string tag = AreaTag(AreaList[i]);
    SCOPED_TRACE(i);
    EXPECT_EQ(WalkAreaPath(walk, i, tag), FindAreaPath(tag));
    if (i == 1) Load(second);
  }
  // Out of order, out of range, and a tag that is not the entry's own.
  EXPECT_EQ(WalkAreaPath(walk, 0, "ONE"), FindAreaPath("ONE"));
  EXPECT_EQ(WalkAreaPath(walk, 7, "THREE"), FindAreaPath("THREE"));
  EXPECT_EQ(WalkAreaPath(walk, 2, "THREE"), FindAreaPath("THREE"));
  EXPECT_EQ(WalkAreaPath(walk, 1, "one"), FindAreaPath("ONE"));
}

TEST_F(AreaListTest, EntriesHoldTheUpperCaseTagAndThePathAsWritten) {
  Load("!@Jam1 ru.fido\r\n$@sq1 su.general\n");
  EXPECT_EQ(AreaList, (std::vector<std::string>{"RU.FIDO\t" + Base("Jam1"), "SU.GENERAL\t" + Base("sq1")}));
  EXPECT_EQ(FindAreaPath("ru.FIDO"), Base("Jam1"));
  EXPECT_EQ(FindAreaPath("SU.GENERAL"), Base("sq1"));
  EXPECT_EQ(FindAreaPath("RU"), "");
  EXPECT_EQ(FindAreaPath(""), "");
}

TEST_F(AreaListTest, DuplicateTagsAreListedAndTheFirstIsFound) {
  Load("$@sq1 DUP\n!@Jam1 DUP\n");
  ASSERT_EQ(AreaList.size(), 2u);
  EXPECT_EQ(FindAreaPath("dup"), Base("sq1"));
  EXPECT_EQ(GroupBaseKind("DUP"), 'S');
}

TEST_F(AreaListTest, BaseKindOfTheExactTagInEitherOrder) {
  for (const char* text : {"!@Jam1 X.Y\n$@sq1 X.Y.Z\n", "$@sq1 X.Y.Z\n!@Jam1 X.Y\n"}) {
    SCOPED_TRACE(text);
    Load(text);
    EXPECT_EQ(GroupBaseKind("X.Y"), 'J');
    EXPECT_EQ(GroupBaseKind("X.Y.Z"), 'S');
  }
}

TEST_F(AreaListTest, UnknownTagGivesTheFirstKindAndAnEmptyListGivesJam) {
  Load("$@sq1 A\n!@Jam1 B\n");
  EXPECT_EQ(GroupBaseKind("NOSUCH"), 'S');
  Load("; nothing\n");
  EXPECT_TRUE(AreaList.empty());
  EXPECT_EQ(GroupBaseKind("A"), 'J');
}

TEST_F(AreaListTest, MissingFileEmptiesAnEarlierList) {
  Load("!@Jam1 A\n");
  ASSERT_EQ(AreaList.size(), 1u);
  Settings.AreasBbsPath = dir_.File("no-such-areas.bbs");
  LoadAreaList();
  EXPECT_TRUE(AreaList.empty());
  EXPECT_TRUE(AreaKinds.empty());
  EXPECT_EQ(FindAreaPath("A"), "");
}

}  // namespace
}  // namespace drav

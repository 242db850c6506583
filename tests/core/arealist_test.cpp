// Tests of the area list: which areas.bbs lines become areas, their tags, paths and kinds,
// and the look-ups by tag, against real base files in a temporary directory.
#include "msgbase/area_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "tools/fixtures/FixtureFiles.h"

namespace drav {
namespace {

using fixtures::TempDir;
using fixtures::WriteWholeFile;
namespace fs = std::filesystem;

class AreaListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"Jam1.jdx", "Jam2.jdx", "sq1.sqd", "sq2.sqd", "OnlySqd.sqd", "plain"})
      WriteWholeFile(dir_.File(name), "");
    for (const char* name : {"netmail", "echo"}) fixtures::MakeDirectories(dir_.File(name));
  }

  // Loads an areas.bbs whose text has "@" in place of the temporary directory.
  AreaList Load(std::string text) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at))
      text.replace(at, 1, dir_.Path() + "/");
    WriteWholeFile(dir_.File("areas.bbs"), text);
    return LoadAreaList(dir_.File("areas.bbs"));
  }
  std::string Base(const char* name) const { return dir_.File(name); }

  TempDir dir_;
};

TEST_F(AreaListTest, KeepsOnlyAreaLinesWhoseBaseExists) {
  const struct {
    const char* text;
    std::vector<std::string> tags;
    std::string kinds;
  } cases[] = {
      {"My System ! Sysop\r\n; comment\r\n\r\n  \r\n#!@Jam1 X\r\n", {}, ""},
      {"!\n$\n  !  \n$@missing MISSING\n", {}, ""},
      {"!@Jam1 ONE\r\n$@missing TWO\r\n$@sq1 THREE 2:5020/1\r\n", {"ONE", "THREE"}, "JS"},
      {"!@OnlySqd ONLY.SQD\n$@Jam2 ONLY.JDX\n", {"ONLY.SQD", "ONLY.JDX"}, "JS"},
      {"\t  !@Jam1 \t ru.fido   2:5020/1 2:5020/2  \r\n", {"RU.FIDO"}, "J"},
      {"!@Jam1\n", {""}, "J"},
      // A path without "!" or "$" is a directory of stored messages, when it is a directory.
      {"My System ! Sysop\r\n@netmail NETMAIL\r\n!@Jam1 ONE\r\n@plain PLAIN\r\n@Jam1 NO.BASE\r\n"
       "@missing GONE\r\n; @echo COMMENT\r\n  @echo\tru.msg 2:5020/1\r\n",
       {"NETMAIL", "ONE", "RU.MSG"}, "MJM"},
      // The first line names the system, whatever it holds, unless it is a JAM or Squish area.
      {"@netmail FIRST\n@echo SECOND\n", {"SECOND"}, "M"},
      {"$@sq1 FIRST\n@echo SECOND\n", {"FIRST", "SECOND"}, "SM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const AreaList areas = Load(c.text);
    std::vector<std::string> tags;
    std::string kinds;
    for (const Area& area : areas.Areas()) {
      tags.push_back(area.tag);
      kinds += area.kind;
    }
    EXPECT_EQ(tags, c.tags);
    EXPECT_EQ(kinds, c.kinds);
  }
}

TEST_F(AreaListTest, AreasHoldTheUpperCaseTagAndThePathAsWritten) {
  const AreaList areas = Load("!@Jam1 ru.fido\r\n$@sq1 su.general\n");
  EXPECT_EQ(areas.Areas(), (std::vector<Area>{{"RU.FIDO", Base("Jam1"), 'J'}, {"SU.GENERAL", Base("sq1"), 'S'}}));
  EXPECT_EQ(areas.PathOf("ru.FIDO"), Base("Jam1"));
  EXPECT_EQ(areas.PathOf("SU.GENERAL"), Base("sq1"));
  EXPECT_EQ(areas.PathOf("RU"), "");
  EXPECT_EQ(areas.PathOf(""), "");
}

// Every area of a duplicate tag is listed; the look-ups find the first, also for an empty tag
// which no look-up finds.
TEST_F(AreaListTest, DuplicateTagsAreListedAndTheFirstIsFound) {
  const AreaList areas = Load("$@sq1 DUP\n!@Jam1 DUP\n!@Jam2\n$@sq2\n");
  ASSERT_EQ(areas.size(), 4u);
  EXPECT_EQ(areas.PathOf("dup"), Base("sq1"));
  EXPECT_EQ(areas.KindOf("DUP"), 'S');
  EXPECT_EQ(areas.Find(""), nullptr);
}

TEST_F(AreaListTest, BaseKindOfTheExactTagInEitherOrder) {
  for (const char* text : {"!@Jam1 X.Y\n$@sq1 X.Y.Z\n", "$@sq1 X.Y.Z\n!@Jam1 X.Y\n"}) {
    SCOPED_TRACE(text);
    const AreaList areas = Load(text);
    EXPECT_EQ(areas.KindOf("X.Y"), 'J');
    EXPECT_EQ(areas.KindOf("X.Y.Z"), 'S');
  }
}

TEST_F(AreaListTest, UnknownTagGivesTheFirstKindAndAnEmptyListGivesJam) {
  EXPECT_EQ(Load("$@sq1 A\n!@Jam1 B\n").KindOf("NOSUCH"), 'S');
  const AreaList none = Load("; nothing\n");
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.KindOf("A"), 'J');
}

// Served names: the prefix, then the tag as it is or in lower case. GROUP finds an area by its
// served name alone, in either case; a posted Newsgroups entry by it or else by the bare tag.
TEST_F(AreaListTest, ServedNamesAndTheirLookUps) {
  const struct {
    GroupNaming naming;
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> byName;    // name asked, tag found ("" none)
    std::vector<std::pair<std::string, std::string>> byPosted;
  } cases[] = {
      {{}, {"RU.FIDO", "FIDO.RU.FIDO"}, {{"ru.fido", "RU.FIDO"}, {"fido.ru.fido", "FIDO.RU.FIDO"}, {"", ""}}, {}},
      {{GroupNameForm::Lower, ""}, {"ru.fido", "fido.ru.fido"}, {{"RU.FIDO", "RU.FIDO"}, {"ru.fid", ""}}, {}},
      {{GroupNameForm::Lower, "fido."},
       {"fido.ru.fido", "fido.fido.ru.fido"},
       {{"fido.ru.fido", "RU.FIDO"}, {"FIDO.Ru.Fido", "RU.FIDO"}, {"fido.fido.ru.fido", "FIDO.RU.FIDO"},
        {"ru.fido", ""}, {"fido.", ""}, {"fido", ""}, {"", ""}},
       // A served name goes before a tag that reads the same.
       {{"fido.ru.fido", "RU.FIDO"}, {"RU.FIDO", "RU.FIDO"}, {"ru.fido", "RU.FIDO"}, {"fido.", ""}, {"su.x", ""}}},
      {{GroupNameForm::Tags, "ftn."}, {"ftn.RU.FIDO", "ftn.FIDO.RU.FIDO"}, {{"ftn.ru.fido", "RU.FIDO"}},
       {{"FIDO.RU.FIDO", "FIDO.RU.FIDO"}}},
  };
  WriteWholeFile(dir_.File("areas.bbs"), "!" + Base("Jam1") + " ru.fido\n$" + Base("sq1") + " FIDO.RU.FIDO\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.naming.prefix);
    const AreaList areas = LoadAreaList(dir_.File("areas.bbs"), c.naming);
    std::vector<std::string> names;
    for (const Area& area : areas.Areas()) names.push_back(areas.NameOf(area));
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(areas.Areas().front().tag, "RU.FIDO");
    const auto tagOf = [](const Area* area) { return area == nullptr ? std::string() : area->tag; };
    for (const auto& [name, tag] : c.byName) EXPECT_EQ(tagOf(areas.FindByName(name)), tag) << name;
    for (const auto& [name, tag] : c.byPosted) EXPECT_EQ(tagOf(areas.FindPosted(name)), tag) << name;
  }
}

// A prefix must be able to begin a newsgroup name; one that cannot is named and not used.
TEST(GroupPrefix, OnlyNamePartsAndDotsBetweenThemAreUsed) {
  for (const char* prefix : {"", "fido.", "fido", "a.b.", "x-y_z+.", "F1."}) {
    EXPECT_EQ(GroupPrefixProblem(prefix), "") << prefix;
    SettingsRecord settings;
    settings.GroupPrefix = prefix;
    EXPECT_EQ(GroupNamingOf(settings).prefix, prefix);
  }
  for (const char* prefix : {".fido", "fido..", ".", "fi do.", "fido*", "a,b.", "f\xC3\xB6o.", "fido!", "x\ty"}) {
    EXPECT_EQ(GroupPrefixProblem(prefix),
              std::string("GroupPrefix \"") + prefix +
                  "\" cannot begin a newsgroup name (letters, digits, + - _ and dots between them): not used");
    SettingsRecord settings;
    settings.GroupNames = GroupNameForm::Lower;
    settings.GroupPrefix = prefix;
    EXPECT_EQ(GroupNamingOf(settings), (GroupNaming{GroupNameForm::Lower, ""})) << prefix;
  }
}

TEST_F(AreaListTest, MissingFileGivesAnEmptyList) {
  ASSERT_EQ(Load("!@Jam1 A\n").size(), 1u);
  const AreaList areas = LoadAreaList(dir_.File("no-such-areas.bbs"));
  EXPECT_TRUE(areas.empty());
  EXPECT_EQ(areas.PathOf("A"), "");
}

// The service's list holds every area line and looks for each base at each look-up: a base
// made after the load is served from then on, one that cannot be read is not served.
TEST_F(AreaListTest, ALookedUpListServesTheBasesThatCanBeReadNow) {
  const std::vector<Area> lines = {{"LATER", Base("later"), 'J'},
                                   {"SQ", Base("sq1"), 'S'},
                                   {"DIR", Base("dir"), 'S'},
                                   {"MSGS", Base("msgs"), 'M'}};
  std::filesystem::create_directory(Base("dir.sqd"));
  const AreaList areas(lines, {}, BaseLookUp::WhenReadable);
  EXPECT_EQ(areas.size(), 4u);
  EXPECT_EQ(areas.ServedCount(), 1u);
  EXPECT_EQ(areas.Find("later"), nullptr);
  EXPECT_EQ(areas.PathOf("DIR"), "");
  EXPECT_EQ(areas.KindOf("DIR"), 'S');
  EXPECT_EQ(areas.PathOf("SQ"), Base("sq1"));
  for (const char* extension : {".jhr", ".jdx", ".jdt"}) WriteWholeFile(Base("later") + extension, "");
  EXPECT_EQ(areas.PathOf("LATER"), Base("later"));
  EXPECT_EQ(areas.ServedCount(), 2u);
  // A directory of stored messages is served once it can be listed.
  EXPECT_EQ(areas.Find("MSGS"), nullptr);
  fixtures::MakeDirectories(Base("msgs"));
  EXPECT_EQ(areas.PathOf("MSGS"), Base("msgs"));
  EXPECT_EQ(areas.ServedCount(), 3u);
  // The listed kind of list serves what it lists, as areas.bbs says.
  EXPECT_EQ(AreaList(lines).PathOf("DIR"), Base("dir"));
}


// The netmail base: NetmailArea in areas.bbs form, served under NetmailGroup beside the echo
// areas but never among them, and never also as an echo of the same base or name.
TEST_F(AreaListTest, TheNetmailBaseStandsApartFromTheEchoAreas) {
  const struct {
    std::string setting;
    bool some;
    BaseKind kind;
    std::string path;
  } forms[] = {
      {"!" + Base("Jam1"), true, 'J', Base("Jam1")},  {"$" + Base("sq1"), true, 'S', Base("sq1")},
      {" " + Base("netmail") + " ", true, 'M', Base("netmail")}, {"", false, 0, ""}, {"  ", false, 0, ""},
      {"!", false, 0, ""},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.setting);
    const std::optional<NetmailBase> netmail = NetmailBaseOf(f.setting, "NETMAIL");
    ASSERT_EQ(netmail.has_value(), f.some);
    if (!f.some) continue;
    EXPECT_EQ(netmail->area, (Area{NetmailTag, f.path, f.kind}));
  }
  const std::vector<Area> lines = {{"NETMAIL", Base("echo"), 'M'},
                                   {"RU.FIDO", Base("Jam1"), 'J'},
                                   {"OLD.NETMAIL", Base("netmail"), 'M'}};
  const AreaList areas(lines, GroupNaming{GroupNameForm::Tags, "fido."}, BaseLookUp::WhenReadable,
                       NetmailBaseOf(Base("netmail"), "NETMAIL"));
  // The echo of the same base goes; the one named NETMAIL stays, its served name fido.NETMAIL.
  std::vector<std::string> names;
  for (const Area& area : areas.Areas()) names.push_back(areas.NameOf(area));
  EXPECT_EQ(names, (std::vector<std::string>{"fido.NETMAIL", "fido.RU.FIDO"}));
  ASSERT_NE(areas.Netmail(), nullptr);
  EXPECT_TRUE(areas.IsNetmail(*areas.Netmail()));
  EXPECT_EQ(areas.NameOf(*areas.Netmail()), "NETMAIL");
  EXPECT_EQ(areas.FindByName("netmail"), areas.Netmail());
  EXPECT_EQ(areas.FindPosted("NETMAIL"), areas.Netmail());
  EXPECT_EQ(areas.Find(NetmailTag), areas.Netmail());
  EXPECT_EQ(areas.NameOfTag(NetmailTag), "NETMAIL");
  // While the netmail base is away, its name finds nothing: not the echo tagged NETMAIL.
  fs::remove_all(Base("netmail"));
  EXPECT_EQ(areas.Netmail(), nullptr);
  EXPECT_EQ(areas.FindByName("NETMAIL"), nullptr);
  EXPECT_EQ(areas.FindPosted("NETMAIL"), nullptr);
  EXPECT_EQ(areas.FindPosted("fido.NETMAIL")->path, Base("echo"));
}

}  // namespace
}  // namespace drav

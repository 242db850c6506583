// The look-up of a Message-ID over all areas: the same area and article as a look-up area by
// area, with and without a filter, by the served Message-ID or also by that of a MSGID; what
// it sees of the tosser's changes at once (those the watch of the base directories tells,
// those of areas it cannot tell when a message is not found) and after its next check of
// every area; and what a look-up costs: the areas told of alone, every area after lost changes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/directory_watch.h"
#include "ftn/ftn_address.h"
#include "msgbase/all_areas_message_ids.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/JamWriter.h"
#include "tools/fixtures/MsgDirWriter.h"
#include "tools/fixtures/SquishWriter.h"

namespace drav {
namespace {

using fixtures::FixtureMessage;

FixtureMessage Message(std::string msgId) {
  FixtureMessage m;
  m.MsgId = std::move(msgId);
  m.Subject = "Subject";
  m.Body = {"Text."};
  m.Origin = "Home (2:5020/1)";
  return m;
}

// A message the gate wrote for an article, which keeps the article's Message-ID.
FixtureMessage Kept(FixtureMessage m) {
  m.Kludges = {"RFC-Message-ID: <kept@inn.example>"};
  return m;
}

std::string IdOf(const char* serial) { return std::string("<") + serial + "@p0.f1.n5020.z2.fidonet.org>"; }

// The look-up's clock, moved by the tests.
std::int64_t now = 0;
std::int64_t TestClock() { return now; }

// Gives the base's files in the list's directory the names of links to those of the base at
// target: changes made through the links are not told by a watch of that directory.
void LinkBase(const std::string& target, const std::string& link, BaseKind kind) {
  for (const char* extension : kind == 'J' ? std::vector<const char*>{".jhr", ".jdx", ".jdt", ".jlr"}
                                           : std::vector<const char*>{".sqd", ".sqi"}) {
    std::filesystem::create_symlink(target + extension, link + extension);
  }
}

// Three bases in the list's directory, or (linked) reached through links in it to the files
// of bases in a directory of their own.
struct Areas {
  explicit Areas(bool linked = false) : linked(linked) {
    if (linked) std::filesystem::create_directory(dir.File("real"));
    EXPECT_TRUE(fixtures::WriteJamBase(Base("one"), one));
    EXPECT_TRUE(fixtures::WriteSquishBase(Base("two"), two));
    EXPECT_TRUE(fixtures::WriteJamBase(Base("three"), three));
    if (!linked) return;
    LinkBase(Base("one"), dir.File("one"), 'J');
    LinkBase(Base("two"), dir.File("two"), 'S');
    LinkBase(Base("three"), dir.File("three"), 'J');
  }
  // Where the files of the base of that name are written.
  std::string Base(const std::string& name) const { return linked ? dir.File("real/" + name) : dir.File(name); }
  fixtures::TempDir dir;
  bool linked;
  std::vector<FixtureMessage> one = {Message("2:5020/1 00000001"), Message("2:5020/1 00000002")};
  std::vector<FixtureMessage> two = {Message("2:5020/1 00000003"), Message("2:5020/1 00000002"),
                                     Message("2:5020/1 00000002")};
  std::vector<FixtureMessage> three = {Message("2:5020/1 00000004"), Kept(Message("2:5020/1 00000006"))};
  const AreaList list{{Area{"GONE", dir.File("gone"), 'J'}, Area{"ONE", dir.File("one"), 'J'},
                       Area{"TWO", dir.File("two"), 'S'}, Area{"THREE", dir.File("three"), 'J'}}};
};

// Whether the system gives a directory watch (it refuses one past its limit per user), which
// what the watch tells needs.
bool WatchAvailable() {
  DirectoryWatch watch;
  return watch.Open();
}

std::string TagOf(const MessageIdLocation& found) { return found.area == nullptr ? "" : found.area->tag; }

// The first area of the list that holds the Message-ID, each area's index read in turn.
MessageIdLocation AreaByArea(MessageIdIndexCache& cache, const AreaList& areas, const std::string& messageId,
                             const AreaFilter& searched, MessageIdMatch match) {
  for (const Area& area : areas.Areas()) {
    if (searched && !searched(area)) continue;
    const auto index = cache.IndexOf(area.path, area.kind, area.tag);
    const std::int32_t article =
        match == MessageIdMatch::Served ? index->ArticleOf(messageId) : index->ArticleOfMsgIdForm(messageId);
    if (article != 0) return MessageIdLocation{&area, article};
  }
  return {};
}

TEST(AllAreasMessageIdsTest, FindsWhatALookUpAreaByAreaFinds) {
  Areas areas;
  MessageIdIndexCache cache;
  AllAreasMessageIds all;
  const AreaFilter withoutOne = [](const Area& area) { return area.tag != "ONE"; };
  constexpr MessageIdMatch served = MessageIdMatch::Served;
  constexpr MessageIdMatch orMsgId = MessageIdMatch::ServedOrMsgId;
  struct Case {
    std::string messageId;
    bool filtered;
    MessageIdMatch match;
    const char* tag;
    std::int32_t article;
  };
  // THREE's second message is served under the Message-ID its RFC-Message-ID kludge keeps;
  // the one of its MSGID finds it only when the MSGID form is asked for.
  const std::string ofMsgId = MessageIdOf("2:5020/1 00000006");
  const Case cases[] = {
      {IdOf("00000001"), false, served, "ONE", 1},     {IdOf("00000002"), false, served, "ONE", 2},
      {IdOf("00000002"), true, served, "TWO", 2},      {IdOf("00000003"), false, served, "TWO", 1},
      {IdOf("00000004"), false, served, "THREE", 1},   {IdOf("00000001"), true, served, "", 0},
      {IdOf("00000005"), false, served, "", 0},        {IdOf("00000002"), true, orMsgId, "TWO", 2},
      {"<kept@inn.example>", false, served, "THREE", 2}, {"<kept@inn.example>", false, orMsgId, "THREE", 2},
      {ofMsgId, false, served, "", 0},                 {ofMsgId, false, orMsgId, "THREE", 2},
      {ofMsgId, true, orMsgId, "THREE", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messageId + (c.filtered ? " without ONE" : "") + (c.match == served ? "" : " or MSGID"));
    const AreaFilter filter = c.filtered ? withoutOne : nullptr;
    const MessageIdLocation found = all.Find(cache, areas.list, c.messageId, filter, c.match);
    const MessageIdLocation byArea = AreaByArea(cache, areas.list, c.messageId, filter, c.match);
    EXPECT_EQ(TagOf(found), c.tag);
    EXPECT_EQ(found.article, c.article);
    EXPECT_EQ(TagOf(found), TagOf(byArea));
    EXPECT_EQ(found.article, byArea.article);
  }
  EXPECT_EQ(all.Find(cache, areas.list, "").area, nullptr);
}

// The same steps with bases whose changes the watch tells and with bases reached through links,
// whose changes it cannot tell: a copy tossed into an earlier area is found at once where the
// watch tells of it, else at the next check of every area.
TEST(AllAreasMessageIdsTest, SeesChangesAtOnceAndACopyInAnEarlierAreaAtItsNextCheck) {
  for (const bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "linked" : "watched");
    Areas areas(linked);
    MessageIdIndexCache cache;
    now = 1'000'000'000'000;
    AllAreasMessageIds all(TestClock);
    ASSERT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000002"))), "ONE");
    // Gone from ONE: found in TWO at once.
    areas.one[1] = Message("2:5020/1 00000009");
    ASSERT_TRUE(fixtures::WriteJamBase(areas.Base("one"), areas.one));
    const MessageIdLocation found = all.Find(cache, areas.list, IdOf("00000002"));
    EXPECT_EQ(TagOf(found), "TWO");
    EXPECT_EQ(found.article, 2);
    // Tossed into THREE, where it was not: found at once.
    areas.three.push_back(Message("2:5020/1 00000003"));
    areas.three.push_back(Message("2:5020/1 00000007"));
    ASSERT_TRUE(fixtures::WriteJamBase(areas.Base("three"), areas.three));
    EXPECT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000007"))), "THREE");
    EXPECT_EQ(all.Find(cache, areas.list, IdOf("00000007")).article, 4);
    EXPECT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000003"))), "TWO");
    // Tossed into ONE, earlier in the list than THREE that holds it.
    areas.one.push_back(Message("2:5020/1 00000004"));
    ASSERT_TRUE(fixtures::WriteJamBase(areas.Base("one"), areas.one));
    const bool told = !linked && WatchAvailable();
    EXPECT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000004"))), told ? "ONE" : "THREE");
    now += AllAreasMessageIds::RefreshInterval + 1;
    EXPECT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000004"))), "ONE");
    EXPECT_EQ(all.Find(cache, areas.list, IdOf("00000004")).article, 3);
    EXPECT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000009"))), "ONE");
    // Another list (a reload) is looked at anew.
    const AreaList reloaded{{Area{"THREE", areas.dir.File("three"), 'J'}}};
    EXPECT_EQ(TagOf(all.Find(cache, reloaded, IdOf("00000003"))), "THREE");
    EXPECT_EQ(TagOf(all.Find(cache, reloaded, IdOf("00000002"))), "");
  }
}

// The checks one look-up adds.
struct CheckCount {
  const AllAreasMessageIds& all;
  std::uint64_t before = all.Checks();
  std::uint64_t Added() {
    const std::uint64_t added = all.Checks() - before;
    before = all.Checks();
    return added;
  }
};

// Many JAM areas, a Squish area and a directory of stored messages, each holding one message.
struct ManyAreas {
  static constexpr int JamAreas = 40;
  ManyAreas() {
    std::vector<Area> list;
    for (int n = 0; n < JamAreas; ++n) {
      const std::string name = "area" + std::to_string(n);
      EXPECT_TRUE(fixtures::WriteJamBase(dir.File(name), {Message(MsgIdOf(n))}));
      list.push_back(Area{"AREA" + std::to_string(n), dir.File(name), 'J'});
    }
    EXPECT_TRUE(fixtures::WriteSquishBase(dir.File("squish"), {Message(MsgIdOf(100))}));
    list.push_back(Area{"SQUISH", dir.File("squish"), 'S'});
    EXPECT_TRUE(fixtures::WriteMsgDir(dir.File("stored"), {{1, Message(MsgIdOf(200))}}));
    list.push_back(Area{"STORED", dir.File("stored"), 'M'});
    areas = AreaList(std::move(list));
  }
  static std::string MsgIdOf(int n) {
    char serial[9];
    std::snprintf(serial, sizeof serial, "%08x", 0x1000 + n);
    return std::string("2:5020/1 ") + serial;
  }
  static std::string IdOf(int n) { return MessageIdOf(MsgIdOf(n)); }
  fixtures::TempDir dir;
  AreaList areas;
};

// A look-up checks the areas whose base files changed since the last one, as the watch of
// their directories tells it: none when nothing changed, whatever the number of areas, also
// for a Message-ID no area holds; files that are no area's index files count for nothing.
TEST(AllAreasMessageIdsTest, ALookUpChecksOnlyTheAreasWhoseBasesChanged) {
  if (!WatchAvailable()) GTEST_SKIP() << "no directory watch to be had";
  ManyAreas many;
  MessageIdIndexCache cache;
  now = 1'000'000'000'000;
  AllAreasMessageIds all(TestClock);
  CheckCount checks{all};
  const std::string unknown = "<nobody@nowhere.example>";
  ASSERT_EQ(TagOf(all.Find(cache, many.areas, unknown)), "");
  EXPECT_EQ(checks.Added(), many.areas.size());
  const auto append = [&many](const std::string& name, int n) {
    return fixtures::WriteJamBase(many.dir.File(name), {Message(ManyAreas::MsgIdOf(std::stoi(name.substr(4)))),
                                                         Message(ManyAreas::MsgIdOf(n))});
  };
  struct Case {
    const char* change;
    std::function<bool()> make;
    std::string messageId;
    const char* tag;  // where it is found; empty: nowhere
    std::uint64_t checks;
  };
  const std::string longName(255, 'x');
  const Case cases[] = {
      {"nothing", [] { return true; }, unknown, "", 0},
      {"nothing, an area's Message-ID", [] { return true; }, ManyAreas::IdOf(7), "AREA7", 1},
      // The told area, then the area the Message-ID is found in.
      {"appended to a JAM base", [&] { return append("area7", 300); }, ManyAreas::IdOf(300), "AREA7", 2},
      {"appended to the Squish base",
       [&] {
         return fixtures::WriteSquishBase(many.dir.File("squish"),
                                          {Message(ManyAreas::MsgIdOf(100)), Message(ManyAreas::MsgIdOf(301))});
       },
       ManyAreas::IdOf(301), "SQUISH", 2},
      {"a stored message added",
       [&] { return fixtures::WriteMsgDir(many.dir.File("stored"), {{2, Message(ManyAreas::MsgIdOf(302))}}); },
       ManyAreas::IdOf(302), "STORED", 2},
      {"a message gone", [&] { return fixtures::WriteJamBase(many.dir.File("area3"), {}); }, ManyAreas::IdOf(3), "",
       1},
      {"a base renamed away",
       [&] {
         std::filesystem::rename(many.dir.File("area5.jhr"), many.dir.File("moved.jhr"));
         std::filesystem::rename(many.dir.File("area5.jdx"), many.dir.File("moved.jdx"));
         return true;
       },
       ManyAreas::IdOf(5), "", 1},
      {"files of no area's index",
       [&] {
         std::filesystem::create_directory(many.dir.File("sub"));
         return fixtures::WriteWholeFile(many.dir.File(longName), "x") &&
                fixtures::WriteWholeFile(many.dir.File("sub/area9.jhr"), "x") &&
                fixtures::WriteWholeFile(many.dir.File("area9.jlr"), "x") &&
                fixtures::WriteWholeFile(many.dir.File("area9.jdt"), "x");
       },
       unknown, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    ASSERT_TRUE(c.make());
    EXPECT_EQ(TagOf(all.Find(cache, many.areas, c.messageId)), c.tag);
    EXPECT_EQ(checks.Added(), c.checks);
  }
}

// Where the watch cannot tell, the stamps do: an area whose directory is not watched (not
// there yet, or removed under the watch) or whose base is reached through links is checked
// again whenever a Message-ID is not found, and the directory is watched from the next check
// of every area on.
TEST(AllAreasMessageIdsTest, AreasTheWatchCannotTellOfAreCheckedWhenAMessageIdIsNotFound) {
  if (!WatchAvailable()) GTEST_SKIP() << "no directory watch to be had";
  fixtures::TempDir dir;
  std::filesystem::create_directory(dir.File("real"));
  ASSERT_TRUE(fixtures::WriteJamBase(dir.File("one"), {Message("2:5020/1 00000001")}));
  ASSERT_TRUE(fixtures::WriteJamBase(dir.File("real/linked"), {Message("2:5020/1 00000002")}));
  LinkBase(dir.File("real/linked"), dir.File("linked"), 'J');
  ASSERT_TRUE(fixtures::WriteMsgDir(dir.File("stored"), {{1, Message("2:5020/1 00000003")}}));
  const AreaList areas{{Area{"ONE", dir.File("one"), 'J'}, Area{"LINKED", dir.File("linked"), 'J'},
                        Area{"LATER", dir.File("later/base"), 'J'}, Area{"STORED", dir.File("stored"), 'M'}}};
  MessageIdIndexCache cache;
  now = 1'000'000'000'000;
  AllAreasMessageIds all(TestClock);
  CheckCount checks{all};
  const std::string unknown = "<nobody@nowhere.example>";
  EXPECT_EQ(TagOf(all.Find(cache, areas, IdOf("00000001"))), "ONE");
  EXPECT_EQ(checks.Added(), 4u + 1u);
  // LINKED and LATER, on a miss alone.
  EXPECT_EQ(TagOf(all.Find(cache, areas, unknown)), "");
  EXPECT_EQ(checks.Added(), 2u);
  EXPECT_EQ(TagOf(all.Find(cache, areas, IdOf("00000001"))), "ONE");
  EXPECT_EQ(checks.Added(), 1u);
  ASSERT_TRUE(fixtures::WriteJamBase(dir.File("real/linked"), {Message("2:5020/1 00000002"), Message("2:5020/1 00000004")}));
  EXPECT_EQ(TagOf(all.Find(cache, areas, IdOf("00000004"))), "LINKED");
  std::filesystem::create_directory(dir.File("later"));
  ASSERT_TRUE(fixtures::WriteJamBase(dir.File("later/base"), {Message("2:5020/1 00000005")}));
  EXPECT_EQ(TagOf(all.Find(cache, areas, IdOf("00000005"))), "LATER");
  // Every area checked, and LATER's directory watched from now on.
  now += AllAreasMessageIds::RefreshInterval + 1;
  checks.Added();
  EXPECT_EQ(TagOf(all.Find(cache, areas, unknown)), "");
  EXPECT_EQ(checks.Added(), 4u);
  EXPECT_EQ(TagOf(all.Find(cache, areas, unknown)), "");
  EXPECT_EQ(checks.Added(), 1u);
  // The directory of stored messages removed, then made anew.
  std::filesystem::remove_all(dir.File("stored"));
  EXPECT_EQ(TagOf(all.Find(cache, areas, IdOf("00000003"))), "");
  checks.Added();
  EXPECT_EQ(TagOf(all.Find(cache, areas, unknown)), "");
  EXPECT_EQ(checks.Added(), 2u);
  ASSERT_TRUE(fixtures::WriteMsgDir(dir.File("stored"), {{1, Message("2:5020/1 00000006")}}));
  EXPECT_EQ(TagOf(all.Find(cache, areas, IdOf("00000006"))), "STORED");
}

// Changes beyond what the system's queue holds are lost to the watch: the next look-up checks
// every area, and finds what was tossed meanwhile.
TEST(AllAreasMessageIdsTest, LostChangesHaveEveryAreaChecked) {
  std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
  long queueLimit = 0;
  if (!(limitFile >> queueLimit) || queueLimit > 1'000'000) GTEST_SKIP() << "no small limit of queued changes";
  if (!WatchAvailable()) GTEST_SKIP() << "no directory watch to be had";
  Areas areas;
  MessageIdIndexCache cache;
  now = 1'000'000'000'000;
  AllAreasMessageIds all(TestClock);
  CheckCount checks{all};
  ASSERT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000001"))), "ONE");
  // Writes to two files in turn, so that none is merged with the one before it.
  const int files[] = {::open(areas.dir.File("noise.a").c_str(), O_WRONLY | O_CREAT, 0600),
                       ::open(areas.dir.File("noise.b").c_str(), O_WRONLY | O_CREAT, 0600)};
  ASSERT_GE(files[0], 0);
  ASSERT_GE(files[1], 0);
  for (long n = 0; n <= queueLimit; ++n) ASSERT_EQ(::write(files[n % 2], "x", 1), 1);
  ::close(files[0]);
  ::close(files[1]);
  areas.three.push_back(Message("2:5020/1 00000008"));
  ASSERT_TRUE(fixtures::WriteJamBase(areas.Base("three"), areas.three));
  checks.Added();
  EXPECT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000008"))), "THREE");
  EXPECT_GE(checks.Added(), areas.list.size());
  EXPECT_EQ(TagOf(all.Find(cache, areas.list, "<nobody@nowhere.example>")), "");
  EXPECT_EQ(checks.Added(), 0u);
}

}  // namespace
}  // namespace drav

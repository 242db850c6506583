// The look-up of a Message-ID over all areas: the same area and article as a look-up area by
// area, with and without a filter, and what it sees of the tosser's changes at once (a found
// message is checked in its area) and after its next check of every area (a new one).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/all_areas_message_ids.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/JamWriter.h"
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

std::string IdOf(const char* serial) { return std::string("<") + serial + "@p0.f1.n5020.z2.fidonet.org>"; }

// The look-up's clock, moved by the tests.
std::int64_t now = 0;
std::int64_t TestClock() { return now; }

struct Areas {
  Areas() {
    EXPECT_TRUE(fixtures::WriteJamBase(dir.File("one"), one));
    EXPECT_TRUE(fixtures::WriteSquishBase(dir.File("two"), two));
    EXPECT_TRUE(fixtures::WriteJamBase(dir.File("three"), three));
  }
  fixtures::TempDir dir;
  std::vector<FixtureMessage> one = {Message("2:5020/1 00000001"), Message("2:5020/1 00000002")};
  std::vector<FixtureMessage> two = {Message("2:5020/1 00000003"), Message("2:5020/1 00000002"),
                                     Message("2:5020/1 00000002")};
  std::vector<FixtureMessage> three = {Message("2:5020/1 00000004")};
  const AreaList list{{Area{"GONE", dir.File("gone"), 'J'}, Area{"ONE", dir.File("one"), 'J'},
                       Area{"TWO", dir.File("two"), 'S'}, Area{"THREE", dir.File("three"), 'J'}}};
};

std::string TagOf(const MessageIdLocation& found) { return found.area == nullptr ? "" : found.area->tag; }

TEST(AllAreasMessageIdsTest, FindsWhatALookUpAreaByAreaFinds) {
  Areas areas;
  MessageIdIndexCache cache;
  AllAreasMessageIds all;
  const AreaFilter withoutOne = [](const Area& area) { return area.tag != "ONE"; };
  struct Case {
    const char* serial;
    bool filtered;
    const char* tag;
    std::int32_t article;
  };
  for (const Case& c : {Case{"00000001", false, "ONE", 1}, Case{"00000002", false, "ONE", 2},
                        Case{"00000002", true, "TWO", 2}, Case{"00000003", false, "TWO", 1},
                        Case{"00000004", false, "THREE", 1}, Case{"00000001", true, "", 0},
                        Case{"00000005", false, "", 0}}) {
    SCOPED_TRACE(std::string(c.serial) + (c.filtered ? " without ONE" : ""));
    const AreaFilter filter = c.filtered ? withoutOne : nullptr;
    const MessageIdLocation found = all.Find(cache, areas.list, IdOf(c.serial), filter);
    const MessageIdLocation byArea = RunToEnd(FindMessageId(cache, areas.list, IdOf(c.serial), filter));
    EXPECT_EQ(TagOf(found), c.tag);
    EXPECT_EQ(found.article, c.article);
    EXPECT_EQ(TagOf(found), TagOf(byArea));
    EXPECT_EQ(found.article, byArea.article);
  }
  EXPECT_EQ(all.Find(cache, areas.list, "").area, nullptr);
}

TEST(AllAreasMessageIdsTest, SeesChangesAtOnceInTheAreasItFindsAndOthersAtItsNextCheck) {
  Areas areas;
  MessageIdIndexCache cache;
  now = 1'000'000'000'000;
  AllAreasMessageIds all(TestClock);
  ASSERT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000002"))), "ONE");
  // Gone from ONE: found in TWO at once.
  areas.one[1] = Message("2:5020/1 00000009");
  ASSERT_TRUE(fixtures::WriteJamBase(areas.dir.File("one"), areas.one));
  const MessageIdLocation found = all.Find(cache, areas.list, IdOf("00000002"));
  EXPECT_EQ(TagOf(found), "TWO");
  EXPECT_EQ(found.article, 2);
  // Tossed into THREE, where it was not: found once every area was checked again.
  areas.three.push_back(Message("2:5020/1 00000003"));
  areas.three.push_back(Message("2:5020/1 00000007"));
  ASSERT_TRUE(fixtures::WriteJamBase(areas.dir.File("three"), areas.three));
  EXPECT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000007"))), "");
  EXPECT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000003"))), "TWO");
  now += AllAreasMessageIds::RefreshInterval + 1;
  EXPECT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000007"))), "THREE");
  EXPECT_EQ(all.Find(cache, areas.list, IdOf("00000007")).article, 3);
  EXPECT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000009"))), "ONE");
  // Another list (a reload) is looked at anew.
  const AreaList reloaded{{Area{"THREE", areas.dir.File("three"), 'J'}}};
  EXPECT_EQ(TagOf(all.Find(cache, reloaded, IdOf("00000003"))), "THREE");
  EXPECT_EQ(TagOf(all.Find(cache, reloaded, IdOf("00000002"))), "");
}

}  // namespace
}  // namespace drav

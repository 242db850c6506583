// The look-up of a Message-ID over all areas: the same area and article as a look-up area by
// area, with and without a filter, by the served Message-ID or also by that of a MSGID, and
// what it sees of the tosser's changes at once (a found message is checked in its area, one
// not found in every area) and after its next check of every area (a copy in an earlier area).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftn/ftn_address.h"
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

// A message the gate wrote for an article, which keeps the article's Message-ID.
FixtureMessage Kept(FixtureMessage m) {
  m.Kludges = {"RFC-Message-ID: <kept@inn.example>"};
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
  std::vector<FixtureMessage> three = {Message("2:5020/1 00000004"), Kept(Message("2:5020/1 00000006"))};
  const AreaList list{{Area{"GONE", dir.File("gone"), 'J'}, Area{"ONE", dir.File("one"), 'J'},
                       Area{"TWO", dir.File("two"), 'S'}, Area{"THREE", dir.File("three"), 'J'}}};
};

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

TEST(AllAreasMessageIdsTest, SeesChangesAtOnceAndACopyInAnEarlierAreaAtItsNextCheck) {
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
  // Tossed into THREE, where it was not: found at once, as no area was said to hold it.
  areas.three.push_back(Message("2:5020/1 00000003"));
  areas.three.push_back(Message("2:5020/1 00000007"));
  ASSERT_TRUE(fixtures::WriteJamBase(areas.dir.File("three"), areas.three));
  EXPECT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000007"))), "THREE");
  EXPECT_EQ(all.Find(cache, areas.list, IdOf("00000007")).article, 4);
  EXPECT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000003"))), "TWO");
  // Tossed into ONE, earlier in the list than THREE that holds it: found in ONE once every
  // area was checked again.
  areas.one.push_back(Message("2:5020/1 00000004"));
  ASSERT_TRUE(fixtures::WriteJamBase(areas.dir.File("one"), areas.one));
  EXPECT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000004"))), "THREE");
  now += AllAreasMessageIds::RefreshInterval + 1;
  EXPECT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000004"))), "ONE");
  EXPECT_EQ(all.Find(cache, areas.list, IdOf("00000004")).article, 3);
  EXPECT_EQ(TagOf(all.Find(cache, areas.list, IdOf("00000009"))), "ONE");
  // Another list (a reload) is looked at anew.
  const AreaList reloaded{{Area{"THREE", areas.dir.File("three"), 'J'}}};
  EXPECT_EQ(TagOf(all.Find(cache, reloaded, IdOf("00000003"))), "THREE");
  EXPECT_EQ(TagOf(all.Find(cache, reloaded, IdOf("00000002"))), "");
}

}  // namespace
}  // namespace drav

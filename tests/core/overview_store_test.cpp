// The kept overview lines: when a kept line is served without reading the base, when only
// after its key is found again, and when not at all; the scratch file starting afresh, and
// the store's checks of the base files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "msgbase/overview_store.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/JamWriter.h"

namespace drav {
namespace {

OverviewEntry Entry(std::string fields, bool tabsBlanked = false) { return OverviewEntry{std::move(fields), tabsBlanked}; }

std::shared_ptr<OverviewLines> NewLines(const std::string& directory) {
  ByteFile file;
  EXPECT_EQ(OpenScratchFile(file, directory), "");
  return std::make_shared<OverviewLines>(std::move(file));
}

// The bytes of the scratch files the process holds open in the directory.
std::uintmax_t ScratchBytesIn(const std::string& directory) {
  std::uintmax_t bytes = 0;
  for (const auto& file : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code failed;
    const std::string target = std::filesystem::read_symlink(file.path(), failed).string();
    if (target.rfind(directory, 0) == 0) bytes += std::filesystem::file_size(file.path(), failed);
  }
  return bytes;
}

class OverviewLinesTest : public ::testing::Test {
 protected:
  fixtures::TempDir dir;
  std::shared_ptr<OverviewLines> lines = NewLines(dir.File(""));
  OverviewEntry got;
};

// A kept line is trusted until the files change; then only the key it was made from brings
// it back, and trusts it again.
TEST_F(OverviewLinesTest, KeptLinesAreTrustedUntilAChangeThenCheckedByTheirKey) {
  EXPECT_FALSE(lines->TrustedLine(1, got));
  lines->Keep(1, 11, 0, Entry("\tone", true));
  lines->Keep(3, 33, 0, Entry("\tthree"));
  ASSERT_TRUE(lines->TrustedLine(1, got));
  EXPECT_EQ(got.fields, "\tone");
  EXPECT_TRUE(got.tabsBlanked);
  EXPECT_FALSE(lines->TrustedLine(2, got));
  lines->Distrust();
  EXPECT_FALSE(lines->TrustedLine(1, got));
  EXPECT_FALSE(lines->LineWithKey(3, 34, 0, got));
  EXPECT_FALSE(lines->TrustedLine(3, got));
  ASSERT_TRUE(lines->LineWithKey(1, 11, 0, got));
  EXPECT_EQ(got.fields, "\tone");
  EXPECT_TRUE(lines->TrustedLine(1, got));
  // A line made anew replaces the old one.
  lines->Keep(3, 34, 0, Entry("\tthree again"));
  ASSERT_TRUE(lines->TrustedLine(3, got));
  EXPECT_EQ(got.fields, "\tthree again");
}

// Many lines go through the file's write and read blocks; every one reads back as kept,
// and so after the file has started afresh because lines made anew left the old ones unused.
TEST_F(OverviewLinesTest, LinesReadBackThroughTheFileAndAfterItStartsAfresh) {
  const auto line = [](int article, int round) {
    return "\t" + std::to_string(article) + " " + std::to_string(round) + std::string(300 + article % 50, 'x');
  };
  constexpr int Articles = 2000;
  for (int round = 0; round < 40; ++round) {
    lines->Distrust();
    lines->MakeRoomFor(Articles);
    for (int article = 1; article <= Articles; ++article) {
      lines->Keep(article, static_cast<LineKey>(round * Articles + article), 0, Entry(line(article, round)));
    }
    for (int article = 1; article <= Articles; article += 7) {
      ASSERT_TRUE(lines->TrustedLine(article, got)) << article << " in round " << round;
      ASSERT_EQ(got.fields, line(article, round));
    }
  }
  // Forty rounds of 2000 lines of over 300 bytes are 25 MB: the file started afresh.
  EXPECT_LT(ScratchBytesIn(dir.File("")), 2 * Articles * 400 + OverviewLines::SpareBytes);
  // Lines too long to keep are not kept.
  lines->Keep(1, 1, 0, Entry("\t" + std::string(OverviewLines::LongestKeptLine, 'y')));
  ASSERT_TRUE(lines->TrustedLine(1, got));
  EXPECT_EQ(got.fields, line(1, 39));
}

// After a change a line comes back by the shape of its message, without its key; a line found
// by its key takes the shape the message has now, and shape 0 names none.
TEST_F(OverviewLinesTest, AChangeFindsLinesByTheShapeOfTheirMessage) {
  lines->Keep(1, 11, 101, Entry("\tone"));
  lines->Keep(2, 22, 202, Entry("\ttwo"));
  lines->Keep(3, 33, 0, Entry("\tthree"));
  lines->Distrust();
  ASSERT_TRUE(lines->LineWithShape(1, 101, got));
  EXPECT_EQ(got.fields, "\tone");
  EXPECT_TRUE(lines->TrustedLine(1, got));
  EXPECT_FALSE(lines->LineWithShape(2, 203, got));
  EXPECT_FALSE(lines->LineWithShape(3, 0, got));
  EXPECT_FALSE(lines->LineWithShape(4, 101, got));
  // The text moved (a new shape) but stayed what it was (the same key).
  ASSERT_TRUE(lines->LineWithKey(2, 22, 203, got));
  lines->Distrust();
  EXPECT_FALSE(lines->LineWithShape(2, 202, got));
  ASSERT_TRUE(lines->LineWithShape(2, 203, got));
  EXPECT_EQ(got.fields, "\ttwo");
}

// After a pack the lines of the messages moved down are found further on, by their keys.
TEST_F(OverviewLinesTest, APackFindsTheLinesOfMessagesMovedDown) {
  for (int article = 1; article <= 3000; ++article) {
    lines->Keep(article, static_cast<LineKey>(article), 0, Entry("\t" + std::to_string(article)));
  }
  lines->Distrust();
  // Articles 2 to 501 were deleted and the base packed.
  const auto keyAfterPack = [](int article) { return static_cast<LineKey>(article == 1 ? 1 : article + 500); };
  lines->MakeRoomFor(2500);
  for (int article = 1; article <= 2500; ++article) {
    ASSERT_TRUE(lines->LineWithKey(article, keyAfterPack(article), 0, got)) << article;
    ASSERT_EQ(got.fields, "\t" + std::to_string(keyAfterPack(article)));
  }
  // Beyond where lines are looked for, a line is made anew.
  lines->Distrust();
  EXPECT_FALSE(lines->LineWithKey(1, 3000, 0, got));
  EXPECT_TRUE(lines->LineWithKey(2499, 3000, 0, got));
}

// The generation count coming round never makes an old check count again.
TEST_F(OverviewLinesTest, GenerationsComingRoundTrustNothingUnchecked) {
  lines->Keep(1, 1, 0, Entry("\tkept"));
  lines->Distrust();
  for (int n = 0; n < 0x10000; ++n) lines->Distrust();
  EXPECT_FALSE(lines->TrustedLine(1, got));
  EXPECT_TRUE(lines->LineWithKey(1, 1, 0, got));
}

const ServedForm Utf8Form{ArticleEncoding::Utf8, true, false};

// The store's clock: late, so that files are settled at once; or now, so that they are not.
std::int64_t LateClock() { return FileClockNow() + 3'600'000'000'000; }

// Lines stay trusted while the base's header and index bytes and its text's size stay as
// they were, whether the files have settled or not, and through a touch; a text that grew
// and a header byte rewritten are changes, the latter seen while the files have not settled
// even under the stamp they had.
TEST(OverviewStoreTest, LinesStayTrustedWhileTheBaseFilesStayAsTheyWere) {
  fixtures::TempDir dir;
  const std::string base = dir.File("area");
  ASSERT_TRUE(fixtures::WriteJamBase(base, {}));
  OverviewEntry got;
  std::string text;
  for (const bool settled : {true, false}) {
    SCOPED_TRACE(settled ? "settled files" : "files changed just now");
    OverviewStore store = settled ? OverviewStore(LateClock) : OverviewStore();
    const auto lines = store.LinesOf(dir.File(""), base, 'J', Utf8Form, {});
    ASSERT_TRUE(lines);
    lines->Keep(1, 1, 0, Entry("\tkept"));
    EXPECT_EQ(store.LinesOf(dir.File(""), base, 'J', Utf8Form, {}), lines);
    EXPECT_TRUE(lines->TrustedLine(1, got));
    // Each served form has lines of its own: the charset, lossless or not, flowed or not.
    for (const ServedForm other : {ServedForm{ArticleEncoding::Koi8R, true, false},
                                   ServedForm{ArticleEncoding::Utf8, false, false},
                                   ServedForm{ArticleEncoding::Utf8, true, true}}) {
      EXPECT_NE(store.LinesOf(dir.File(""), base, 'J', other, {}), lines);
    }
    // A touch is no change.
    const auto touched = std::filesystem::last_write_time(base + ".jhr") + std::chrono::seconds(5);
    std::filesystem::last_write_time(base + ".jhr", touched);
    store.LinesOf(dir.File(""), base, 'J', Utf8Form, {});
    EXPECT_TRUE(lines->TrustedLine(1, got));
    // A text file that grew is a change.
    text += "more";
    fixtures::WriteWholeFile(base + ".jdt", text);
    EXPECT_EQ(store.LinesOf(dir.File(""), base, 'J', Utf8Form, {}), lines);
    EXPECT_FALSE(lines->TrustedLine(1, got));
    // A header byte rewritten under the stamp the file had.
    lines->LineWithKey(1, 1, 0, got);
    std::string header = fixtures::ReadWholeFile(base + ".jhr");
    header[8] = static_cast<char>(header[8] + 1);
    fixtures::WriteWholeFile(base + ".jhr", header);
    std::filesystem::last_write_time(base + ".jhr", touched);
    store.LinesOf(dir.File(""), base, 'J', Utf8Form, {});
    EXPECT_EQ(lines->TrustedLine(1, got), settled);
  }
}

// Messages appended to a JAM base leave the lines of those before them trusted, unless the
// append also changed their bytes or changed their References (as the index tells).
TEST(OverviewStoreTest, AnAppendKeepsTheLinesOfTheMessagesBeforeIt) {
  fixtures::FixtureMessage message;
  message.MsgId = "2:5020/1 00000001";
  message.Subject = "Subject";
  message.Body = {"Text."};
  struct Case {
    const char* name;
    bool withIndex;
    bool referencesStay;
    bool oldByteChanged;
    bool trusted;
  };
  for (const Case& c : {Case{"appended", true, true, false, true}, Case{"References change", true, false, false, false},
                        Case{"no index asked", false, true, false, false},
                        Case{"an old header byte changed too", true, true, true, false}}) {
    SCOPED_TRACE(c.name);
    fixtures::TempDir dir;
    const std::string base = dir.File("area");
    std::vector<fixtures::FixtureMessage> messages(2, message);
    messages[1].MsgId = "2:5020/1 00000002";
    fixtures::JamLayout layout;
    ASSERT_TRUE(fixtures::WriteJamBase(base, messages, &layout));
    OverviewStore store(LateClock);
    std::int32_t askedFor = -1;
    const std::function<bool(std::int32_t)> referencesStay = [&](std::int32_t count) {
      askedFor = count;
      return c.referencesStay;
    };
    const auto lines = store.LinesOf(dir.File(""), base, 'J', Utf8Form, {}, referencesStay);
    ASSERT_TRUE(lines);
    lines->MakeRoomFor(3);
    lines->Keep(1, 1, 0, Entry("\tone"));
    lines->Keep(2, 2, 0, Entry("\ttwo"));
    messages.push_back(message);
    messages[2].MsgId = "2:5020/1 00000003";
    ASSERT_TRUE(fixtures::WriteJamBase(base, messages));
    if (c.oldByteChanged) {
      std::string header = fixtures::ReadWholeFile(base + ".jhr");
      const std::size_t at = header.find("00000001", layout.HeaderOffsets[0]);
      ASSERT_NE(at, std::string::npos);
      header[at] = '9';
      fixtures::WriteWholeFile(base + ".jhr", header);
    }
    store.LinesOf(dir.File(""), base, 'J', Utf8Form, {}, c.withIndex ? referencesStay : nullptr);
    OverviewEntry got;
    EXPECT_EQ(lines->TrustedLine(1, got), c.trusted);
    EXPECT_EQ(lines->TrustedLine(2, got), c.trusted);
    if (c.trusted) {
      EXPECT_EQ(got.fields, "\ttwo");
    }
    EXPECT_FALSE(lines->TrustedLine(3, got));
    if (c.withIndex && !c.oldByteChanged) {
      EXPECT_EQ(askedFor, 2);
    }
  }
}

TEST(OverviewStoreTest, WithoutAFileNothingIsKeptAndTheLogSaysWhyOnce) {
  fixtures::TempDir dir;
  std::vector<std::string> logged;
  const EventLog log = [&logged](std::string_view line) { logged.emplace_back(line); };
  OverviewStore store;
  const std::string missing = dir.File("missing/");
  EXPECT_FALSE(store.LinesOf(missing, dir.File("a"), 'J', Utf8Form, log));
  EXPECT_FALSE(store.LinesOf(missing, dir.File("b"), 'S', Utf8Form, log));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0],
            "overview lines are not kept: no file can be made in " + missing + ": No such file or directory");
}

// The files of the kept lines in the directory, by their endings.
std::vector<std::string> KeptFiles(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& file : std::filesystem::directory_iterator(directory)) {
    const std::string name = file.path().filename().string();
    if (name.rfind("drav-overview-", 0) == 0) names.push_back(file.path().extension().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A base of one message in the directory, and a store that has kept a line of it and ended.
struct KeptBeforeARestart {
  KeptBeforeARestart() {
    EXPECT_TRUE(fixtures::WriteJamBase(base, {fixtures::FixtureMessage{}}));
    OverviewStore store(LateClock);
    const auto lines = store.LinesOf(dir.File(""), base, 'J', Utf8Form, {});
    lines->Keep(1, 11, 111, Entry("\tkept"));
    lines->Keep(2, 22, 222, Entry("\tnot checked since the change"));
    lines->Distrust();
    EXPECT_TRUE(lines->LineWithShape(1, 111, got));
  }
  std::shared_ptr<OverviewLines> Restarted(OverviewStore& store) {
    return store.LinesOf(dir.File(""), base, 'J', Utf8Form, {});
  }
  fixtures::TempDir dir;
  const std::string base = dir.File("area");
  OverviewEntry got;
};

// The lines a process kept are there for the next: trusted while the base's files are what
// they were checked against, found by shape once they changed, each base and form with
// files of its own.
TEST(OverviewStoreTest, KeptLinesSurviveARestart) {
  KeptBeforeARestart kept;
  EXPECT_EQ(KeptFiles(kept.dir.File("")), (std::vector<std::string>{".lines", ".slots"}));
  {
    OverviewStore store(LateClock);
    const auto lines = kept.Restarted(store);
    ASSERT_TRUE(lines->TrustedLine(1, kept.got));
    EXPECT_EQ(kept.got.fields, "\tkept");
    // Unchecked before, unchecked now; and another form has none.
    EXPECT_FALSE(lines->TrustedLine(2, kept.got));
    ASSERT_TRUE(lines->LineWithShape(2, 222, kept.got));
    EXPECT_EQ(kept.got.fields, "\tnot checked since the change");
    EXPECT_FALSE(store.LinesOf(kept.dir.File(""), kept.base, 'J', ServedForm{ArticleEncoding::Koi8R, true, false}, {})
                     ->TrustedLine(1, kept.got));
  }
  // Changed while no process looked.
  ASSERT_TRUE(fixtures::WriteJamBase(kept.base, {fixtures::FixtureMessage{}, fixtures::FixtureMessage{}}));
  OverviewStore store(LateClock);
  const auto lines = kept.Restarted(store);
  EXPECT_FALSE(lines->TrustedLine(1, kept.got));
  ASSERT_TRUE(lines->LineWithShape(1, 111, kept.got));
  EXPECT_EQ(kept.got.fields, "\tkept");
}

// Saved slots are taken only whole, for the lines file and bytes they were saved with, and by one
// holder at a time; the files of a base no longer kept go with it.
TEST(OverviewStoreTest, SavedSlotsAreTakenOnlyWhenTheyHold) {
  const auto slotsFile = [](const std::string& directory) {
    for (const auto& file : std::filesystem::directory_iterator(directory)) {
      if (file.path().extension() == ".slots") return file.path().string();
    }
    return std::string();
  };
  struct Case {
    const char* name;
    std::function<void(const std::string& slots)> damage;
  };
  const std::vector<Case> cases = {
      {"cut short",
       [](const std::string& slots) { std::filesystem::resize_file(slots, std::filesystem::file_size(slots) - 9); }},
      {"a byte changed",
       [](const std::string& slots) {
         std::string bytes = fixtures::ReadWholeFile(slots);
         bytes[bytes.size() / 2] ^= 1;
         fixtures::WriteWholeFile(slots, bytes);
       }},
      {"lines file started afresh",
       [](const std::string& slots) {
         const std::string lines = slots.substr(0, slots.size() - 6) + ".lines";
         std::string bytes = fixtures::ReadWholeFile(lines);
         bytes[0] ^= 1;
         fixtures::WriteWholeFile(lines, bytes);
       }},
      {"lines a crash kept from the disk",
       [](const std::string& slots) {
         const std::string lines = slots.substr(0, slots.size() - 6) + ".lines";
         std::string bytes = fixtures::ReadWholeFile(lines);
         std::fill(bytes.begin() + OverviewLines::LinesStart, bytes.end(), '\0');
         fixtures::WriteWholeFile(lines, bytes);
       }},
      {"lines file cut short",
       [](const std::string& slots) {
         std::filesystem::resize_file(slots.substr(0, slots.size() - 6) + ".lines", OverviewLines::LinesStart + 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeptBeforeARestart kept;
    c.damage(slotsFile(kept.dir.File("")));
    OverviewStore store(LateClock);
    const auto lines = kept.Restarted(store);
    EXPECT_FALSE(lines->TrustedLine(1, kept.got));
    EXPECT_FALSE(lines->LineWithShape(1, 111, kept.got));
  }

  KeptBeforeARestart kept;
  OverviewStore first(LateClock), second(LateClock);
  const auto held = kept.Restarted(first);
  ASSERT_TRUE(held->TrustedLine(1, kept.got));
  // Another holder of the same base gets lines of its own, which go with it.
  const auto own = kept.Restarted(second);
  EXPECT_FALSE(own->TrustedLine(1, kept.got));
  own->Keep(1, 1, 1, Entry("\tof the second"));
  second.Clear();
  EXPECT_TRUE(held->TrustedLine(1, kept.got));
  EXPECT_EQ(kept.got.fields, "\tkept");
  // Pushed out by KeptBases others, the base's files go.
  for (std::size_t n = 0; n < OverviewStore::KeptBases; ++n) {
    first.LinesOf(kept.dir.File(""), kept.dir.File("other" + std::to_string(n)), 'J', Utf8Form, {});
  }
  first.Clear();
  EXPECT_EQ(KeptFiles(kept.dir.File("")).size(), 2 * OverviewStore::KeptBases);
}

// At most KeptBases bases are kept; the one used longest ago goes first.
TEST(OverviewStoreTest, TheBaseUsedLongestAgoGoesFirst) {
  fixtures::TempDir dir;
  OverviewStore store(LateClock);
  const auto first = store.LinesOf(dir.File(""), dir.File("base0"), 'J', Utf8Form, {});
  const auto second = store.LinesOf(dir.File(""), dir.File("base1"), 'J', Utf8Form, {});
  for (std::size_t n = 2; n < OverviewStore::KeptBases; ++n) {
    store.LinesOf(dir.File(""), dir.File("base" + std::to_string(n)), 'J', Utf8Form, {});
  }
  EXPECT_EQ(store.LinesOf(dir.File(""), dir.File("base0"), 'J', Utf8Form, {}), first);
  store.LinesOf(dir.File(""), dir.File("one more"), 'J', Utf8Form, {});
  EXPECT_EQ(store.LinesOf(dir.File(""), dir.File("base0"), 'J', Utf8Form, {}), first);
  EXPECT_NE(store.LinesOf(dir.File(""), dir.File("base1"), 'J', Utf8Form, {}), second);
}

}  // namespace
}  // namespace drav

// The Message-ID index over JAM and Squish bases written for the test: the Message-IDs and
// parents it gives against a model of the messages and against the article commands, and the
// cache over a base that a tosser changes between look-ups in every way tossers do.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ftn/ftn_address.h"
#include "msgbase/all_areas_message_ids.h"
#include "msgbase/area_list.h"
#include "msgbase/base_reader.h"
#include "msgbase/message_id_index.h"
#include "nntp/article_head.h"
#include "nntp/group_base.h"
#include "tools/fixtures/EchomailMessages.h"
#include "tools/fixtures/FixtureFiles.h"
#include "tools/fixtures/JamWriter.h"
#include "tools/fixtures/MsgDirWriter.h"
#include "tools/fixtures/SquishWriter.h"

namespace drav {
namespace {

namespace fs = std::filesystem;
using fixtures::FixtureMessage;

// A message of the model: the message as written, a key that stays with it whatever the
// tosser does, the key of the message its base link names (0: none), and whether the index
// still gives a header for it.
struct Item {
  FixtureMessage message;
  int key = 0;
  int parentKey = 0;
  bool present = true;
  // For a message without MSGID: the Message-ID made of its content when it was first
  // written, which it keeps whatever the tosser does to the base around it.
  std::string contentId;
};

// The tag of the area the tests' bases are read as.
constexpr const char* Tag = "RU.TEST";

FixtureMessage Message(std::string msgId, std::string reply = "") {
  FixtureMessage m;
  m.MsgId = std::move(msgId);
  m.Reply = std::move(reply);
  m.Subject = "Subject";
  m.Body = {"Text."};
  m.Origin = "Home (2:5020/1)";
  m.SeenBy = {"5020/1 2"};
  m.Path = {"5020/1"};
  return m;
}

// Every way a Message-ID comes about: plain and point addresses, a domain origin, no MSGID
// (twice, each with a Message-ID of its own made of what it holds), a duplicate, a MSGID with
// CP866 letters (mapped to a valid Message-ID, the same for the REPLY that names it), one too
// long to look up (mapped likewise), REPLY kludges (one of blanks only, which counts as
// none), links to a message, to itself and to none.
std::vector<Item> FirstItems() {
  std::vector<Item> items;
  auto add = [&items](FixtureMessage m, int parentKey = 0) {
    items.push_back(Item{std::move(m), static_cast<int>(items.size()) + 1, parentKey, true, ""});
  };
  add(Message("2:5020/1 1a2b3c4d"));
  add(Message("2:5020/1.7 00000002", "2:5020/1 1a2b3c4d"), 1);
  add(Message("fidonet.org 33333333"));
  add(Message(""), 2);                                  // no MSGID, linked
  add(Message("2:5020/5 55555555", "   "), 3);          // a blank REPLY: the link counts
  add(Message("2:5020/1 1a2b3c4d"));                    // a dupe of article 1
  add(Message(""));                                     // no MSGID again
  items.back().message.Subject = "Another subject";
  add(Message("2:5020/8 \x8F\xE0\xA8\xA2\xA5\xE2"), 8);  // CP866 serial; linked to itself
  add(Message("2:5020/9 " + std::string(300, 'x')));     // too long to look up
  add(Message("2:5020/10 0000000a", "2:5020/9 " + std::string(300, 'x')), 1);
  add(Message("2:5020/11 0000000b", "1:1/1 deadbeef"), 2);  // a REPLY to a message elsewhere
  add(Message("2:5020/12 0000000c"), 9);                // linked to the too long one
  add(Message("2:5020/13 0000000d", "2:5020/8 \x8F\xE0\xA8\xA2\xA5\xE2"));  // a REPLY to the CP866 one
  return items;
}

// The index's view of the model.
struct Expected {
  std::vector<std::string> ids;      // by article
  std::vector<std::string> parents;  // by article
};

Expected Expect(const std::vector<Item>& items) {
  auto served = [&](const std::string& value) {
    const std::string id = MessageIdOf(value);
    return id.size() <= LongestMessageId ? id : std::string();
  };
  Expected expected;
  auto idOf = [&](const Item& item) {
    return HasMsgId(item.message.MsgId) ? served(item.message.MsgId) : item.contentId;
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    expected.ids.push_back(item.present ? idOf(item) : "");
    std::string parent;
    if (item.present && HasMsgId(item.message.Reply)) {
      parent = served(item.message.Reply);
    } else if (item.present && item.parentKey != 0 && item.parentKey != item.key) {
      for (const Item& other : items)
        if (other.key == item.parentKey && other.present) parent = idOf(other);
    }
    expected.parents.push_back(parent);
  }
  return expected;
}

// The messages to write: each link as the article number its parent has now.
std::vector<FixtureMessage> ToWrite(const std::vector<Item>& items) {
  std::vector<FixtureMessage> messages;
  for (const Item& item : items) {
    messages.push_back(item.message);
    messages.back().ReplyTo = 0;
    for (std::size_t k = 0; k < items.size(); ++k)
      if (item.parentKey != 0 && items[k].key == item.parentKey) messages.back().ReplyTo = static_cast<std::uint32_t>(k + 1);
  }
  return messages;
}

// Everything the index says, against what is expected; seen holds every Message-ID the base
// ever had, each of which must be found at its lowest article now or not at all.
void ExpectIndex(const MessageIdIndex& index, const Expected& expected, const std::set<std::string>& seen,
                 const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(index.Count(), static_cast<std::int32_t>(expected.ids.size()));
  for (std::size_t i = 0; i < expected.ids.size(); ++i) {
    const auto article = static_cast<std::int32_t>(i + 1);
    EXPECT_EQ(index.MessageIdAt(article), expected.ids[i]) << "article " << article;
    EXPECT_EQ(index.ParentMessageId(article), expected.parents[i]) << "article " << article;
  }
  for (const std::string& id : seen) {
    std::int32_t lowest = 0;
    for (std::size_t i = expected.ids.size(); i > 0; --i)
      if (expected.ids[i - 1] == id) lowest = static_cast<std::int32_t>(i);
    EXPECT_EQ(index.ArticleOf(id), lowest) << id;
  }
  EXPECT_EQ(index.MessageIdAt(0), "");
  EXPECT_EQ(index.MessageIdAt(index.Count() + 1), "");
  EXPECT_EQ(index.ArticleOf(""), 0);
}

// A base in a temporary directory as a tosser keeps it, with the model of what it holds.
class TossedBase {
 public:
  explicit TossedBase(BaseKind kind) : kind_(kind), path_(dir_.File("area")) {}

  BaseKind Kind() const { return kind_; }
  const std::string& Path() const { return path_; }
  std::vector<Item>& Items() { return items_; }
  std::vector<std::string> Files() const {
    if (kind_ == 'J') return {path_ + ".jhr", path_ + ".jdx", path_ + ".jdt", path_ + ".jlr"};
    return {path_ + ".sqd", path_ + ".sqi"};
  }

  // Writes the base anew in place (the files keep their identity); with renamed, into new
  // files renamed over the old ones, as a packer does. A message without MSGID written for
  // the first time gets the Message-ID its content makes.
  void Write(bool renamed = false) {
    const std::string target = renamed ? dir_.File("packed") : path_;
    ASSERT_TRUE(kind_ == 'J' ? fixtures::WriteJamBase(target, ToWrite(items_), &jam_)
                             : fixtures::WriteSquishBase(target, ToWrite(items_), &squish_));
    if (renamed)
      for (const std::string& file : Files()) fs::rename(dir_.File("packed") + file.substr(path_.size()), file);
    BaseReader base(path_, ReadMode::AsAsked);
    for (std::size_t n = 1; n <= items_.size(); ++n) {
      Item& item = items_[n - 1];
      if (HasMsgId(item.message.MsgId) || !item.contentId.empty()) continue;
      const std::optional<std::uint64_t> digest =
          ContentDigestOf(base, kind_, ArticleOffset(base, kind_, static_cast<std::int32_t>(n)));
      ASSERT_TRUE(digest);
      item.contentId = ContentMessageId(Tag, *digest);
    }
  }

  // The header bytes of article n: where a rewrite in place finds its fields.
  std::uint64_t HeaderOffset(std::size_t n) const { return kind_ == 'J' ? jam_.HeaderOffsets[n - 1] : squish_.FrameOffsets[n - 1]; }
  std::string HeaderFile() const { return path_ + (kind_ == 'J' ? ".jhr" : ".sqd"); }

  // Sets every file's modification time to a moment long past, a different one each time,
  // so that the index read next counts as settled and any later write changes the stamp.
  void AgeFiles() {
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::seconds(++agings_);
    for (const std::string& file : Files()) fs::last_write_time(file, when);
  }

  void Remember(std::set<std::string>& seen) const {
    for (const std::string& id : Expect(items_).ids)
      if (!id.empty()) seen.insert(id);
  }

 private:
  fixtures::TempDir dir_;
  BaseKind kind_;
  std::string path_;
  std::vector<Item> items_;
  fixtures::JamLayout jam_;
  fixtures::SquishLayout squish_;
  int agings_ = 0;
};

// Replaces the serial of article n's MSGID (or another kludge of its) in its header, in
// place: same length, same file.
void RewriteSerial(TossedBase& base, std::size_t n, const std::string& serial,
                   std::string FixtureMessage::*kludge = &FixtureMessage::MsgId) {
  std::string& value = base.Items()[n - 1].message.*kludge;
  const std::string bytes = fixtures::ReadWholeFile(base.HeaderFile());
  const std::size_t at = bytes.find(value, base.HeaderOffset(n));
  ASSERT_NE(at, std::string::npos);
  const std::size_t serialAt = value.find(' ') + 1;
  ASSERT_EQ(value.size() - serialAt, serial.size());
  ASSERT_TRUE(fixtures::PatchBytes(base.HeaderFile(), at + serialAt, serial));
  value.replace(serialAt, serial.size(), serial);
}

// The first article that answers another by REPLY.
std::size_t FirstReply(TossedBase& base) {
  const auto found = std::find_if(base.Items().begin(), base.Items().end(),
                                  [](const Item& item) { return !item.message.Reply.empty(); });
  return static_cast<std::size_t>(found - base.Items().begin()) + 1;
}

// Points article n's base link at article parent, in place, as a linker does.
void RewriteLink(TossedBase& base, std::size_t n, std::size_t parent) {
  // ReplyTo in the JAM header; replyto (the UMSGID, which the writer makes the article
  // number) in the Squish XMSG after the frame header.
  const std::uint64_t at = base.HeaderOffset(n) + (base.Kind() == 'J' ? 24 : 28 + 174);
  ASSERT_TRUE(fixtures::PatchU32(base.HeaderFile(), at, static_cast<std::uint32_t>(parent)));
  base.Items()[n - 1].parentKey = base.Items()[parent - 1].key;
}

// Deletes article n as tossers do: JAM marks its index record as having no header; Squish
// takes its record out of the .sqi and lowers the count, so the articles after it move down.
void Delete(TossedBase& base, std::size_t n) {
  if (base.Kind() == 'J') {
    ASSERT_TRUE(fixtures::PatchU32(base.Path() + ".jdx", 8 * (n - 1) + 4, 0xFFFFFFFFu));
    base.Items()[n - 1].present = false;
    return;
  }
  std::string index = fixtures::ReadWholeFile(base.Path() + ".sqi");
  index.erase(12 * (n - 1), 12);
  ASSERT_TRUE(fixtures::WriteWholeFile(base.Path() + ".sqi", index));
  const auto count = static_cast<std::uint32_t>(index.size() / 12);
  ASSERT_TRUE(fixtures::PatchU32(base.Path() + ".sqd", 4, count));
  base.Items().erase(base.Items().begin() + static_cast<std::ptrdiff_t>(n - 1));
}

// Removes what was deleted and writes the base into new files renamed over the old ones:
// the articles are numbered anew and the links follow.
void Pack(TossedBase& base) {
  std::erase_if(base.Items(), [](const Item& item) { return !item.present; });
  base.Write(true);
}

class IndexCacheTest : public ::testing::TestWithParam<BaseKind> {};

// A tosser's life over one base, each change followed by a look-up through the cache, which
// must give what a fresh reading gives and what the model says.
TEST_P(IndexCacheTest, SeesEveryChangeATosserMakes) {
  TossedBase base(GetParam());
  base.Items() = FirstItems();
  base.Write();
  MessageIdIndexCache cache;
  std::set<std::string> seen;

  struct Change {
    const char* name;
    std::function<void()> apply;
    bool appended = false;  // a JAM index reads the new articles alone
  };
  const std::vector<Change> changes = {
      {"written", [] {}},
      {"two messages appended",
       [&] {
         const int next = static_cast<int>(base.Items().size()) + 100;
         base.Items().push_back(Item{Message("2:5020/13 0000000d", "2:5020/1.7 00000002"), next, 2, true, ""});
         base.Items().push_back(Item{Message("2:5020/14 0000000e"), next + 1, base.Items()[2].key, true, ""});
         base.Write();
       }},
      // As a tosser appends, the earlier messages' bytes untouched (no link to them): one
      // whose REPLY names an earlier message, one without MSGID, one linked to the first.
      {"three more appended",
       [&] {
         const int next = static_cast<int>(base.Items().size()) + 200;
         base.Items().push_back(Item{Message("2:5020/15 0000000f", "2:5020/13 0000000d"), next, 0, true, ""});
         base.Items().push_back(Item{Message(""), next + 1, 0, true, ""});
         base.Items().push_back(Item{Message("2:5020/16 00000010"), next + 2, next, true, ""});
         base.Write();
       },
       true},
      // Read again, the articles whose stored links stayed keep their entries; these not.
      {"a MSGID rewritten in place", [&] { RewriteSerial(base, 1, "feedf00d"); }},
      {"a REPLY rewritten in place", [&] { RewriteSerial(base, FirstReply(base), "0000000d", &FixtureMessage::Reply); }},
      // What the systems on its way add is none of what the writer wrote: a message without
      // MSGID keeps its Message-ID when its SEEN-BY and PATH grow.
      {"SEEN-BY and PATH grown",
       [&] {
         for (Item& item : base.Items()) {
           item.message.SeenBy.push_back("5030/1 2 3");
           item.message.Path.push_back("5030/1");
         }
         base.Write();
       }},
      {"a link rewritten in place", [&] { RewriteLink(base, 12, 3); }},
      {"a message deleted", [&] { Delete(base, 3); }},
      {"packed and renumbered",
       [&] {
         Delete(base, 2);
         Pack(base);
       }},
      {"replaced by a copy of the same size and time",
       [&] {
         const std::vector<std::string> files = base.Files();
         std::vector<fs::file_time_type> times;
         for (const std::string& file : files) times.push_back(fs::last_write_time(file));
         base.Items()[0].message.MsgId.replace(base.Items()[0].message.MsgId.size() - 8, 8, "0badcafe");
         base.Write(true);
         for (std::size_t i = 0; i < files.size(); ++i) fs::last_write_time(files[i], times[i]);
       }},
  };
  for (const Change& change : changes) {
    const std::uint64_t readsBefore = cache.Reads();
    change.apply();
    base.Remember(seen);
    const Expected expected = Expect(base.Items());
    ExpectIndex(*cache.IndexOf(base.Path(), base.Kind(), Tag), expected, seen, change.name);
    if (change.appended && base.Kind() == 'J') {
      EXPECT_EQ(cache.Reads(), readsBefore) << change.name << ", only the new articles read";
    }
    ExpectIndex(ReadMessageIdIndex(base.Path(), base.Kind(), Tag), expected, seen,
                std::string(change.name) + ", read afresh");
    // Aged files give an index that later uses keep without reading the base again; their
    // new stamps alone, on the same bytes, read nothing either.
    const std::uint64_t reads = cache.Reads();
    base.AgeFiles();
    cache.IndexOf(base.Path(), base.Kind(), Tag);
    EXPECT_EQ(cache.Reads(), reads) << change.name << ", touched";
    ExpectIndex(*cache.IndexOf(base.Path(), base.Kind(), Tag), expected, seen,
                std::string(change.name) + ", kept");
    EXPECT_EQ(cache.Reads(), reads) << change.name;
  }
}

INSTANTIATE_TEST_SUITE_P(BothKinds, IndexCacheTest, ::testing::Values('J', 'S'),
                         [](const auto& info) { return info.param == 'J' ? "Jam" : "Squish"; });

// A JAM purge that keeps the message numbers: the first index record is message
// BaseMsgNum, and ReplyTo numbers name articles through it.
TEST(MessageIdIndexTest, JamLinksGoByTheBaseMessageNumber) {
  TossedBase base('J');
  base.Items() = FirstItems();
  base.Write();
  constexpr std::uint32_t purged = 4;
  for (std::size_t n = 1; n <= base.Items().size(); ++n) {
    const std::uint64_t at = base.HeaderOffset(n);
    const std::string header = fixtures::ReadWholeFile(base.HeaderFile()).substr(at, 76);
    const std::uint32_t replyTo = static_cast<std::uint8_t>(header[24]) | static_cast<std::uint8_t>(header[25]) << 8;
    if (replyTo != 0) {
      ASSERT_TRUE(fixtures::PatchU32(base.HeaderFile(), at + 24, replyTo + purged));
    }
  }
  ASSERT_TRUE(fixtures::PatchU32(base.HeaderFile(), 20, 1 + purged));
  const std::set<std::string> none;
  ExpectIndex(ReadMessageIdIndex(base.Path(), 'J', Tag), Expect(base.Items()), none, "numbers from 5");
}

// The Message-ID of every article is the one the article commands derive (DeriveArticleHead
// over what the base readers give, in every served charset), over echomail as tossers store
// it, with MSGIDs of CP866 and UTF-8 letters among them; and each is found at the lowest
// article that has it.
TEST(MessageIdIndexTest, GivesTheMessageIdsTheArticleCommandsDerive) {
  fixtures::TempDir dir;
  std::vector<FixtureMessage> messages = fixtures::GenerateEchomail(1500, 5);
  messages[10].MsgId = "2:5020/1 \xA0\xE1\xA4\xE4";  // CP866 letters
  messages[11].MsgId = "no-blank-at-all";
  messages[12].MsgId = " 2:5020/1  leading  blanks";
  messages[13].MsgId = messages[20].MsgId;
  messages[14].MsgId = "2:5020/1 \xD0\xB0\xD1\x8F";  // UTF-8 letters, declared as such
  messages[14].Kludges.push_back("CHRS: UTF-8 4");
  for (const BaseKind kind : {'J', 'S'}) {
    const std::string path = dir.File(kind == 'J' ? "jam" : "squish");
    ASSERT_TRUE(kind == 'J' ? fixtures::WriteJamBase(path, messages) : fixtures::WriteSquishBase(path, messages));
    const MessageIdIndex index = ReadMessageIdIndex(path, kind, Tag);
    ASSERT_EQ(index.Count(), static_cast<std::int32_t>(messages.size()));
    for (const ArticleEncoding encoding : {ArticleEncoding::Koi8R, ArticleEncoding::Win1251, ArticleEncoding::Utf8}) {
      SCOPED_TRACE(std::string(1, kind) + " " + std::to_string(static_cast<int>(encoding)));
      BaseReader base(path, ReadMode::AsAsked);
      std::map<std::string, std::int32_t> lowest;
      for (std::int32_t n = 1; n <= index.Count(); ++n) {
        ArticleSource source{kind, ServedForm{encoding, true, false}, ArticleOffset(base, kind, n), {}, false, nullptr,
                             Tag};
        ASSERT_TRUE(ReadArticleHeader(base, kind, source.offset, source.message));
        const std::string id = DeriveArticleHead(base, source).MessageId;
        ASSERT_EQ(index.MessageIdAt(n), id) << "article " << n;
        lowest.emplace(id, n);
      }
      for (const auto& [id, n] : lowest) EXPECT_EQ(index.ArticleOf(id), n) << id;
      EXPECT_EQ(index.ArticleOf("<nothing@p1.f1.n1.z1.fidonet.org>"), 0);
    }
  }
}

// Messages the gate wrote for articles keep the articles' Message-IDs (their RFC-Message-ID
// kludges) in every base kind: served, looked up and named in References under them, the
// MSGID's own form found only when asked for; a kludge that is no valid Message-ID, or one of
// the forms the gate makes of its own, counts for nothing.
TEST(MessageIdIndexTest, MessagesWrittenForArticlesKeepTheirMessageIds) {
  fixtures::TempDir dir;
  const std::string tooLong = "<" + std::string(LongestMessageIdText, 'x') + "@inn.example>";
  std::vector<FixtureMessage> messages = {Message("2:5020/1 00000001"),
                                          Message("2:5020/2 00000002", "2:5020/1 00000001"),
                                          Message("2:5020/3 00000003", "2:5020/2 00000002"),
                                          Message("2:5020/4 00000004"), Message("2:5020/5 00000005"),
                                          Message("2:5020/6 00000006")};
  messages[0].Kludges = {"RFC-Message-ID: <parent@inn.example>"};
  messages[1].Kludges = {"RFC-Message-ID:  <child@inn.example> "};
  messages[3].Kludges = {"RFC-Message-ID: not-a-message-id"};
  messages[4].Kludges = {"RFC-Message-ID: " + tooLong};
  // The Message-ID the gate makes for the first message as if it had no MSGID: another's.
  messages[5].Kludges = {"RFC-Message-ID: " + ContentMessageId(Tag, 1)};
  const std::vector<std::string> served = {"<parent@inn.example>", "<child@inn.example>",
                                           MessageIdOf("2:5020/3 00000003"), MessageIdOf("2:5020/4 00000004"),
                                           MessageIdOf("2:5020/5 00000005"), MessageIdOf("2:5020/6 00000006")};
  std::vector<fixtures::NumberedMessage> numbered;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    numbered.push_back({static_cast<std::uint32_t>(i + 1), messages[i]});
  }
  for (const BaseKind kind : {'J', 'S', 'M'}) {
    SCOPED_TRACE(std::string(1, kind));
    const std::string path = dir.File(std::string(1, kind));
    ASSERT_TRUE(kind == 'J'   ? fixtures::WriteJamBase(path, messages)
                : kind == 'S' ? fixtures::WriteSquishBase(path, messages)
                              : fixtures::WriteMsgDir(path, numbered));
    const MessageIdIndex index = ReadMessageIdIndex(path, kind, Tag);
    BaseReader base(path, ReadMode::AsAsked);
    for (std::int32_t n = 1; n <= 6; ++n) {
      SCOPED_TRACE(n);
      EXPECT_EQ(index.MessageIdAt(n), served[n - 1]);
      EXPECT_EQ(index.ArticleOf(served[n - 1]), n);
      ArticleSource source{kind, ServedForm{}, ArticleOffset(base, kind, n), {}, false, nullptr, Tag};
      ASSERT_TRUE(ReadArticleHeader(base, kind, source.offset, source.message));
      EXPECT_EQ(DeriveArticleHead(base, source).MessageId, served[n - 1]);
    }
    EXPECT_EQ(index.ArticleOf(MessageIdOf("2:5020/1 00000001")), 0);
    EXPECT_EQ(index.ArticleOfMsgIdForm(MessageIdOf("2:5020/1 00000001")), 1);
    EXPECT_EQ(index.ArticleOfMsgIdForm(MessageIdOf("2:5020/2 00000002")), 2);
    EXPECT_EQ(index.ArticleOfMsgIdForm("<child@inn.example>"), 2);
    EXPECT_EQ(index.ArticleOfMsgIdForm(tooLong), 0);
    EXPECT_EQ(index.References(2), "<parent@inn.example>");
    EXPECT_EQ(index.References(3), "<parent@inn.example> <child@inn.example>");
  }
}

// A base whose files change while nobody looks must still be read again after an index was
// read from files modified just then: a change in the same clock tick keeps size and time.
// Whether later articles change the References of earlier ones: only when one of them holds
// a Message-ID (served, or of its MSGID) that an earlier article answers.
TEST(MessageIdIndexTest, LaterArticlesChangeReferencesOnlyOfTheArticlesThatAnswerThem) {
  struct Case {
    const char* name;
    FixtureMessage later;
    bool stay;
  };
  FixtureMessage servedElsewhere = Message("2:5020/1 000000aa");
  servedElsewhere.Kludges = {"RFC-Message-ID: <kept@inn.example>"};
  const Case cases[] = {
      {"unrelated", Message("2:5020/1 000000bb"), true},
      {"answering an earlier one", Message("2:5020/1 000000bb", "2:5020/1 00000001"), true},
      {"the parent an earlier one answers", Message("2:5020/1 000000aa"), false},
      {"that parent under the Message-ID it keeps", servedElsewhere, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::TempDir dir;
    ASSERT_TRUE(fixtures::WriteJamBase(dir.File("area"), {Message("2:5020/1 00000001"),
                                                          Message("2:5020/1 00000002", "2:5020/1 000000aa"), c.later}));
    const MessageIdIndex index = ReadMessageIdIndex(dir.File("area"), 'J', Tag);
    EXPECT_EQ(index.ReferencesOfFirstStay(2), c.stay);
    EXPECT_TRUE(index.ReferencesOfFirstStay(3));
    EXPECT_FALSE(index.ReferencesOfFirstStay(4));
  }
}

TEST(MessageIdIndexTest, AnIndexReadFromFreshFilesIsReadAgain) {
  TossedBase base('S');
  base.Items() = FirstItems();
  base.Write();
  MessageIdIndexCache cache;
  const std::set<std::string> none;
  cache.IndexOf(base.Path(), 'S', Tag);
  const std::vector<std::string> files = base.Files();
  std::vector<fs::file_time_type> times;
  for (const std::string& file : files) times.push_back(fs::last_write_time(file));
  RewriteSerial(base, 2, "77777777");
  for (std::size_t i = 0; i < files.size(); ++i) fs::last_write_time(files[i], times[i]);
  ExpectIndex(*cache.IndexOf(base.Path(), 'S', Tag), Expect(base.Items()), none, "same size and time");
  EXPECT_EQ(cache.Reads(), 2u);
}

// An index a caller holds stays as it was while the cache reads the base anew; a base that
// is missing gives an empty index until its files appear.
TEST(MessageIdIndexTest, HeldIndexesStayAndMissingBasesAppear) {
  TossedBase base('J');
  MessageIdIndexCache cache;
  EXPECT_EQ(cache.IndexOf(base.Path(), 'J', Tag)->Count(), 0);
  base.Items() = FirstItems();
  base.Write();
  const auto held = cache.IndexOf(base.Path(), 'J', Tag);
  const std::string eighth(held->MessageIdAt(8));
  base.Items().resize(3);
  base.Write(true);
  EXPECT_EQ(cache.IndexOf(base.Path(), 'J', Tag)->Count(), 3);
  EXPECT_EQ(held->Count(), 13);
  EXPECT_EQ(held->MessageIdAt(8), eighth);

  // Appends grow the cache's index, in place while nobody holds it, and leave one held as
  // it was.
  const auto append = [&](const std::string& msgId) {
    base.Items().push_back(Item{Message(msgId), static_cast<int>(base.Items().size()) + 300, 0, true, ""});
    base.Write();
  };
  const auto ofThree = cache.IndexOf(base.Path(), 'J', Tag);
  const std::uint64_t reads = cache.Reads();
  append("2:5020/17 00000011");
  EXPECT_EQ(cache.IndexOf(base.Path(), 'J', Tag)->Count(), 4);
  append("2:5020/18 00000012");
  const auto ofFive = cache.IndexOf(base.Path(), 'J', Tag);
  EXPECT_EQ(cache.Reads(), reads) << "only the new articles read";
  EXPECT_EQ(ofThree->Count(), 3);
  EXPECT_EQ(ofThree->ArticleOf("<00000011@p0.f17.n5020.z2.fidonet.org>"), 0);
  ASSERT_EQ(ofFive->Count(), 5);
  EXPECT_EQ(ofFive->ArticleOf("<00000011@p0.f17.n5020.z2.fidonet.org>"), 4);
  EXPECT_EQ(ofFive->ArticleOf("<00000012@p0.f18.n5020.z2.fidonet.org>"), 5);
  EXPECT_EQ(ofFive->MessageIdAt(1), ofThree->MessageIdAt(1));
}

// A look-up outside the selected group: the first area of the list that holds the
// Message-ID, JAM or Squish, and none when no area does (a missing base among them).
TEST(MessageIdIndexTest, FindsAMessageIdInTheFirstAreaThatHoldsIt) {
  fixtures::TempDir dir;
  ASSERT_TRUE(fixtures::WriteJamBase(dir.File("one"), {Message("2:5020/1 00000001"), Message("2:5020/1 00000002")}));
  ASSERT_TRUE(fixtures::WriteSquishBase(dir.File("two"), {Message("2:5020/1 00000003"), Message("2:5020/1 00000002")}));
  const AreaList areas({Area{"GONE", dir.File("gone"), 'J'}, Area{"ONE", dir.File("one"), 'J'},
                        Area{"TWO", dir.File("two"), 'S'}});
  MessageIdIndexCache cache;
  AllAreasMessageIds all;
  struct Case {
    const char* messageId;
    const char* tag;  // null: not found
    std::int32_t article;
  };
  for (const Case& c : {Case{"<00000002@p0.f1.n5020.z2.fidonet.org>", "ONE", 2},
                        Case{"<00000003@p0.f1.n5020.z2.fidonet.org>", "TWO", 1},
                        Case{"<00000004@p0.f1.n5020.z2.fidonet.org>", nullptr, 0}}) {
    const MessageIdLocation found = all.Find(cache, areas, c.messageId);
    EXPECT_EQ(found.area == nullptr ? std::string() : found.area->tag, c.tag ? c.tag : "") << c.messageId;
    EXPECT_EQ(found.article, c.article) << c.messageId;
  }
}

// Damaged headers give no Message-ID for their articles and leave the others whole.
TEST(MessageIdIndexTest, DamagedHeadersLeaveTheirArticlesOut) {
  for (const BaseKind kind : {'J', 'S'}) {
    SCOPED_TRACE(std::string(1, kind));
    TossedBase base(kind);
    base.Items() = FirstItems();
    base.Write();
    // Article 2's header offset past the end of the file; article 3's header cut short by
    // a length that runs past the end (JAM SubfieldLen, Squish clen) stays readable.
    const std::string indexFile = base.Path() + (kind == 'J' ? ".jdx" : ".sqi");
    ASSERT_TRUE(fixtures::PatchU32(indexFile, kind == 'J' ? 8 + 4 : 12, 0x7FFFFFF0u));
    ASSERT_TRUE(fixtures::PatchU32(base.HeaderFile(), base.HeaderOffset(3) + (kind == 'J' ? 8 : 20), 0x7FFFFFFFu));
    base.Items()[1].present = false;
    const MessageIdIndex index = ReadMessageIdIndex(base.Path(), kind, Tag);
    const Expected expected = Expect(base.Items());
    ASSERT_EQ(index.Count(), 13);
    for (std::int32_t n = 1; n <= 13; ++n)
      if (n != 3) {
        EXPECT_EQ(index.MessageIdAt(n), expected.ids[static_cast<std::size_t>(n - 1)]) << n;
      }
    EXPECT_EQ(index.MessageIdAt(2), "");
  }
}

}  // namespace
}  // namespace drav

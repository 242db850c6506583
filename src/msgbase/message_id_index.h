// The Message-ID index of an area: from the Message-ID that the article commands serve for
// each stored message to its article number, and each article's parent for References.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/files.h"
#include "ftn/ftn_address.h"
#include "msgbase/area_list.h"
#include "msgbase/base_contents.h"
#include "msgbase/base_reader.h"

namespace drav {

// The longest Message-ID a newsreader may send (RFC 3977); longer ones are never indexed.
inline constexpr std::size_t LongestMessageId = LongestMessageIdText;

// The stamps of the two files an index is read from: .jhr and .jdx of a JAM base, .sqd and
// .sqi of a Squish base; for a directory of stored messages, the directory's own and that of
// the files it lists (MsgDirListing).
struct BaseStamp {
  FileStamp header;
  FileStamp index;
  bool operator==(const BaseStamp&) const = default;
};
BaseStamp StampOfBase(const std::string& basePath, BaseKind kind);
// The extensions of those two files of a JAM or Squish base, the header's first.
std::array<const char*, 2> StampedFileExtensions(BaseKind kind);
// The same stamps of the files a reader holds open (opened now when they are not yet).
BaseStamp StampOfOpenBase(BaseReader& base, BaseKind kind);

// The digests of a base's files one use took, with the stamps the files had and the earlier
// part they were asked about: another use in the same command takes them instead of reading
// the files again.
struct TakenDigests {
  BaseStamp stamp;
  std::optional<JamPart> earlier;
  BaseDigests digests;
  std::int64_t takenAt = 0;  // when the reading for them began
};

// A digest of what the writer of the message at that offset put in it (JamContentDigest,
// SquishContentDigest): it stays while the message stays, through packs, links, readers and
// the SEEN-BY and PATH of its way;
// none when the base holds no readable message there.
std::optional<std::uint64_t> ContentDigestOf(BaseReader& base, BaseKind kind, std::int64_t offset);
// The Message-ID every command serves for the stored message at that offset of the area with
// that tag: the value of its RFC-Message-ID kludge when that is a valid Message-ID and none of
// the forms the gate makes of its own (the article's own, which the gate kept when it wrote
// the message, so that the article keeps it through FTN); else MessageIdOf its MSGID value as
// stored (a JAM subfield, a Squish kludge), whatever the served charset; for a message without
// a MSGID, ContentMessageId of the tag and its content digest (the message is read for it).
// Empty when that cannot be read.
std::string StoredMessageId(BaseReader& base, BaseKind kind, std::int64_t offset, std::string_view areaTag,
                            const std::string& msgId, const std::string& rfcMessageId);

// The most References name: the nearest ancestors of an article, up to this many.
inline constexpr int MostReferences = 10;

// One area's Message-IDs as a plain value, fixed once built. Article numbers are those of
// the readers (positions in the base's index, from FirstArticleNo; the file numbers of a
// directory of stored messages, whose gaps hold no Message-ID). The Message-ID of a
// message is its StoredMessageId.
class MessageIdIndex {
 public:
  // The number of articles the base held when the index was read.
  std::int32_t Count() const { return static_cast<std::int32_t>(articles_.size()); }
  // The lowest article whose Message-ID is messageId (angle brackets included, compared
  // byte for byte); 0 when there is none.
  std::int32_t ArticleOf(std::string_view messageId) const;
  // The same for the Message-ID MessageIdOf makes of a stored MSGID: also an article served
  // under the Message-ID its RFC-Message-ID kludge keeps is found by the one of its MSGID.
  std::int32_t ArticleOfMsgIdForm(std::string_view messageId) const;
  // The Message-IDs of stored MSGIDs that ArticleOfMsgIdForm finds an article by, besides
  // the served ones, each with the lowest article of it.
  const std::unordered_map<std::string, std::int32_t>& MsgIdForms() const { return byMsgIdForm_; }
  // The Message-ID of the article; empty for a number outside 1 to Count, for an article
  // whose header could not be read, and for one longer than LongestMessageId.
  std::string_view MessageIdAt(std::int32_t article) const;
  // The Message-ID of the message the article answers, for its References: the REPLY
  // kludge's value through the same mapping (MessageIdOf), the served Message-ID of the
  // message of that MSGID when the base holds one, or without a REPLY the Message-ID of the
  // message the base's reply link names, when the base holds it; empty otherwise.
  std::string_view ParentMessageId(std::int32_t article) const;
  // The References value of the article: its ancestors' Message-IDs, the nearest last, up to
  // MostReferences of them, as far as the base holds them (the parent's alone when the base
  // holds no message of that Message-ID), each once; empty for an article that answers none.
  std::string References(std::int32_t article) const;
  // Whether the References of the first count articles are what an index of those alone
  // gives: true unless a later article holds a Message-ID (served, or of its MSGID) that one
  // of them answers by REPLY. The base links of those articles cannot name later ones in an
  // index grown by them.
  bool ReferencesOfFirstStay(std::int32_t count) const;

 private:
  friend class MessageIdIndexBuilder;
  struct Article {
    std::uint32_t idAt = 0;      // in text_
    std::uint32_t idSize = 0;
    std::uint32_t replyAt = 0;   // the REPLY's Message-ID in text_, when replySize > 0
    std::uint32_t replySize = 0;
    std::int32_t linked = 0;     // the article the reply link names; 0 for none
    // The digest of the stored MSGID, REPLY and reply link the entry was made of alone (no
    // RFC-Message-ID kludge); 0 when it needed more. An index read again takes the entry
    // of an article whose stored links have the same digest instead of making it anew.
    std::uint64_t links = 0;
  };
  std::string text_;                 // the Message-IDs, one after another
  std::vector<Article> articles_;    // article n at n - FirstArticleNo
  std::vector<std::int32_t> slots_;  // open addressing by hash: article numbers, 0 empty
  // For the articles served under another Message-ID than that of their MSGID, the latter's
  // article (the lowest of it).
  std::unordered_map<std::string, std::int32_t> byMsgIdForm_;
  // A JAM link names a message number past the articles read, which a later one may take.
  bool linksAhead_ = false;
};

// Reads the index of the base from the headers alone: the .jdx records and the message
// headers with their subfields of a JAM base, the .sqi records and the frame headers with
// their control information of a Squish base; never the texts. A base that cannot be read
// gives an empty index.
MessageIdIndex ReadMessageIdIndex(const std::string& basePath, BaseKind kind, std::string_view areaTag);

// The indexes of the areas looked up so far, kept between commands. Each use checks the
// base's files against the stamps the index was read with, and reads it anew when they
// differ, so a tosser's change (a message appended, a header rewritten in place, a message
// deleted, the base packed and renumbered) is seen by the next look-up; new stamps on the
// same header and index bytes keep the index, and messages appended to a JAM base whose
// other bytes stayed are read alone. An index read while its files were still
// changing (so shortly after their stamps' time that a change could leave the stamps as
// they were: StampSettledAt) is checked again at its next use.
class MessageIdIndexCache {
 public:
  MessageIdIndexCache() = default;
  explicit MessageIdIndexCache(FileClock clock) : clock_(clock) {}

  // The index of the base, current as of this call. The index stays valid for as long as the
  // caller holds it, whatever later calls do.
  // The tag names the area, of which the Message-IDs of messages without MSGID are made.
  std::shared_ptr<const MessageIdIndex> IndexOf(const std::string& basePath, BaseKind kind, std::string_view areaTag);
  // The same, with the stamp of the base's files as the caller holds them open (a command's
  // own reader, StampOfOpenBase), which spares looking them up by name again.
  std::shared_ptr<const MessageIdIndex> IndexOf(const std::string& basePath, BaseKind kind, std::string_view areaTag,
                                                BaseStamp stamp);
  // The same, with the digests the command took of the base's files at its start (the
  // overview's), which stand for a reading of them now.
  std::shared_ptr<const MessageIdIndex> IndexOf(const std::string& basePath, BaseKind kind, std::string_view areaTag,
                                                const TakenDigests& taken);
  // How many indexes have been read whole, for those who watch the cost (an index grown by
  // the articles appended to a JAM base reads only those).
  std::uint64_t Reads() const { return reads_; }
  // Drops every index, as after a reload of the area list.
  void Clear() { entries_.clear(); }

  // How long a base's files stand still before the feed takes what they hold (nanoseconds).
  static constexpr std::int64_t StampSettleTime = 2'000'000'000;

 private:
  struct Entry {
    BaseStamp stamp;
    bool settled = false;
    std::shared_ptr<MessageIdIndex> index;  // grown in place only while no caller holds it
    // The digest of the header and index files taken before the index was read from them.
    std::optional<std::uint64_t> contents;
    // The part of a JAM base the index was read from, which an append keeps.
    std::optional<JamPart> part;
  };
  std::shared_ptr<const MessageIdIndex> IndexWithDigests(const std::string& basePath, BaseKind kind,
                                                         std::string_view areaTag, BaseStamp stamp,
                                                         const TakenDigests* taken);

  FileClock clock_ = FileClockNow;
  std::unordered_map<std::string, Entry> entries_;  // by kind, base path and tag
  std::uint64_t reads_ = 0;
};

// Where a Message-ID was found: the area and the article there.
struct MessageIdLocation {
  const Area* area = nullptr;  // null when no area holds it
  std::int32_t article = 0;
};
// How a look-up matches: the served Message-IDs alone, or also those of the stored MSGIDs
// (ArticleOfMsgIdForm).
enum class MessageIdMatch { Served, ServedOrMsgId };
// Which areas a look-up goes through (all of them without one).
using AreaFilter = std::function<bool(const Area&)>;

}  // namespace drav

// The Message-ID index: read from a base's headers, looked up by open addressing on the
// Message-IDs' hashes, and kept per area by a cache that checks the base files' stamps at
// every use.
#include "msgbase/message_id_index.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <utility>

#include "core/digest.h"
#include "ftn/ftn_address.h"
#include "msgbase/base_contents.h"
#include "msgbase/base_reader.h"
#include "msgbase/jam_reader.h"
#include "msgbase/msg_dir_reader.h"
#include "msgbase/squish_reader.h"
#include "msgbase/stored_message.h"

namespace drav {

namespace {

bool IsJam(BaseKind kind) { return kind == 'J'; }

std::size_t HashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

// The base's reply links as articles, the link numbers being JAM message numbers (article
// = number - BaseMsgNum + FirstArticleNo) or Squish UMSGIDs (the article whose index record
// holds it, the lowest when several do); 0 where a link names no article of the base.
std::vector<std::int32_t> LinkedArticles(BaseReader& base, BaseKind kind, const std::vector<std::uint32_t>& links) {
  const auto count = static_cast<std::int64_t>(links.size());
  std::vector<std::int32_t> articles(links.size(), 0);
  if (std::all_of(links.begin(), links.end(), [](std::uint32_t link) { return link == 0; })) return articles;
  if (kind == 'M') {
    // A stored message's replyTo is the number of the file it answers: its article number.
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (links[i] <= static_cast<std::uint64_t>(count)) articles[i] = static_cast<std::int32_t>(links[i]);
    }
    return articles;
  }
  if (IsJam(kind)) {
    const std::uint32_t first = JamBaseMsgNum(base);
    for (std::size_t i = 0; i < links.size(); ++i) {
      if (links[i] == 0 || links[i] < first) continue;
      const std::int64_t article = static_cast<std::int64_t>(links[i] - first) + FirstArticleNo;
      if (article <= count) articles[i] = static_cast<std::int32_t>(article);
    }
    return articles;
  }
  std::vector<std::pair<std::uint32_t, std::int32_t>> byUmsgId;  // (UMSGID, article)
  byUmsgId.reserve(links.size());
  for (std::int32_t article = FirstArticleNo; article < FirstArticleNo + count; ++article) {
    const std::int64_t umsgId = SquishUmsgId(base, article);
    if (umsgId >= 0) byUmsgId.emplace_back(static_cast<std::uint32_t>(umsgId), article);
  }
  std::sort(byUmsgId.begin(), byUmsgId.end());
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (links[i] == 0) continue;
    const auto found = std::lower_bound(byUmsgId.begin(), byUmsgId.end(), std::pair{links[i], std::int32_t{0}});
    if (found != byUmsgId.end() && found->first == links[i]) articles[i] = found->second;
  }
  return articles;
}

}  // namespace

// Reads an index from a base; the one place that fills a MessageIdIndex.
class MessageIdIndexBuilder {
 public:
  // The base's last article number, -1 when it cannot be read.
  static std::int32_t CountOf(BaseReader& base, BaseKind kind) {
    if (kind == 'M') return MsgDirLastNumber(base);
    return IsJam(kind) ? JamMsgCount(base) : SquishMsgCount(base);
  }

  // Where the article lies in the base; -1 for none.
  static std::int64_t OffsetOf(BaseReader& base, BaseKind kind, std::int32_t article) {
    if (kind == 'M') return MsgDirFileOffset(base, article);
    return IsJam(kind) ? JamHeaderOffset(base, article) : SquishFrameOffset(base, article);
  }

  // The links of the article at offset; false when the base holds no readable message there.
  static bool ReadLinks(BaseReader& base, BaseKind kind, std::int64_t offset, StoredLinks& links) {
    if (offset < 0) return false;
    if (kind == 'M') return ReadMsgDirLinks(base, offset, links);
    return IsJam(kind) ? ReadJamLinks(base, offset, links) : ReadSquishLinks(base, offset, links);
  }

  // The index of the base as it is now; with the index read of it before, whose entries
  // stand for the articles whose stored links stayed (a header rewritten in place changes
  // a few).
  static MessageIdIndex Read(const std::string& basePath, BaseKind kind, std::string_view areaTag,
                             const MessageIdIndex* before = nullptr) {
    MessageIdIndex index;
    BaseReader base(basePath, ReadMode::InBlocks);
    const std::int32_t count = CountOf(base, kind);
    if (count <= 0) return index;
    ReadFrom(base, kind, areaTag, FirstArticleNo, count, index, before);
    return index;
  }

  // Grows the index of a JAM base that holds every article the index was read from as it
  // was, and more after them, by the new articles. False, the index as it was, when the base
  // holds fewer articles, or when the index has links past its articles, which the new ones
  // may resolve.
  static bool Extend(MessageIdIndex& index, const std::string& basePath, std::string_view areaTag) {
    if (index.linksAhead_) return false;
    BaseReader base(basePath, ReadMode::InBlocks);
    const std::int32_t count = CountOf(base, 'J');
    if (count < index.Count()) return false;
    ReadFrom(base, 'J', areaTag, FirstArticleNo + index.Count(), count, index);
    return true;
  }

  static std::string_view Text(const MessageIdIndex& index, std::uint32_t at, std::uint32_t size) {
    return std::string_view(index.text_).substr(at, size);
  }

 private:
  // Reads the articles from first on into the index, which holds those before, up to count.
  static void ReadFrom(BaseReader& base, BaseKind kind, std::string_view areaTag, std::int32_t first,
                       std::int32_t count, MessageIdIndex& index, const MessageIdIndex* before = nullptr) {
    index.articles_.resize(static_cast<std::size_t>(count));
    index.text_.reserve(static_cast<std::size_t>(count) * 40);
    std::vector<std::uint32_t> links(static_cast<std::size_t>(count), 0);
    StoredLinks stored;
    for (std::int32_t article = first; article < FirstArticleNo + count; ++article) {
      const std::int64_t offset = OffsetOf(base, kind, article);
      if (!ReadLinks(base, kind, offset, stored)) continue;
      const auto at = static_cast<std::size_t>(article - FirstArticleNo);
      MessageIdIndex::Article& entry = index.articles_[at];
      entry.links = LinksDigest(stored);
      if (before != nullptr && entry.links != 0 && at < before->articles_.size() &&
          before->articles_[at].links == entry.links) {
        TakeEntry(*before, before->articles_[at], index, entry);
        links[at] = stored.ReplyLink;
        continue;
      }
      Append(index.text_, StoredMessageId(base, kind, offset, areaTag, stored.MsgId, stored.RfcMessageId), entry.idAt,
             entry.idSize);
      if (entry.idSize > 0 && HasMsgId(stored.MsgId)) {
        std::string msgIdForm = MessageIdOf(stored.MsgId);
        if (msgIdForm != Text(index, entry.idAt, entry.idSize))
          index.byMsgIdForm_.try_emplace(std::move(msgIdForm), article);
      }
      if (HasMsgId(stored.Reply))
        Append(index.text_, MessageIdOf(stored.Reply), entry.replyAt, entry.replySize);
      else
        links[at] = stored.ReplyLink;
    }
    const std::vector<std::int32_t> linked = LinkedArticles(base, kind, links);
    const std::uint32_t firstNumber = kind == 'J' ? JamBaseMsgNum(base) : 0;
    for (std::size_t i = 0; i < linked.size(); ++i) {
      const std::int32_t parent = linked[i];
      // A link to the message itself, or to one whose header cannot be read, names nothing.
      if (parent != 0 && static_cast<std::size_t>(parent - FirstArticleNo) != i &&
          index.articles_[static_cast<std::size_t>(parent - FirstArticleNo)].idSize > 0)
        index.articles_[i].linked = parent;
      else if (links[i] != 0 && parent == 0 && kind == 'J' && links[i] >= firstNumber)
        index.linksAhead_ = true;
    }
    FillSlots(index, first);
  }

  // The digest of the stored links an entry is made of alone: a MSGID and no RFC-Message-ID
  // kludge, with the REPLY and the reply link; 0 for links that need more (the text, for a
  // message without MSGID), so that their entries are always made anew.
  static std::uint64_t LinksDigest(const StoredLinks& stored) {
    if (!stored.RfcMessageId.empty() || !HasMsgId(stored.MsgId)) return 0;
    std::uint64_t digest = DigestOf(stored.MsgId);
    digest = DigestOf(&stored.ReplyLink, sizeof stored.ReplyLink, DigestOf(stored.Reply, digest));
    return digest == 0 ? 1 : digest;
  }

  // The entry of an article whose stored links are those of the entry of before: the same
  // Message-ID and REPLY, which its reply link resolves as it does now.
  static void TakeEntry(const MessageIdIndex& before, const MessageIdIndex::Article& was, MessageIdIndex& index,
                        MessageIdIndex::Article& entry) {
    if (was.idSize > 0) Append(index.text_, Text(before, was.idAt, was.idSize), entry.idAt, entry.idSize);
    if (was.replySize > 0) Append(index.text_, Text(before, was.replyAt, was.replySize), entry.replyAt, entry.replySize);
  }

  // Appends a Message-ID no longer than a newsreader may send; a longer one is left out, and
  // so is one past what 32-bit offsets reach (over 17 million articles of the longest).
  static void Append(std::string& text, std::string_view id, std::uint32_t& at, std::uint32_t& size) {
    if (id.size() > LongestMessageId || text.size() + id.size() > UINT32_MAX) return;
    at = static_cast<std::uint32_t>(text.size());
    size = static_cast<std::uint32_t>(id.size());
    text += id;
  }

  // The hash table: at least twice as many slots as articles, so that probes stay short;
  // articles go in in order and a Message-ID already there keeps its lower article.
  // Articles from first on go into a table that holds those before while it stays twice as
  // large; a table grown anew takes them all.
  static void FillSlots(MessageIdIndex& index, std::int32_t first) {
    std::size_t size = 16;
    while (size < 2 * index.articles_.size()) size *= 2;
    std::size_t from = static_cast<std::size_t>(first - FirstArticleNo);
    if (index.slots_.size() != size) {
      index.slots_.assign(size, 0);
      from = 0;
    }
    const std::size_t mask = size - 1;
    for (std::size_t i = from; i < index.articles_.size(); ++i) {
      const MessageIdIndex::Article& entry = index.articles_[i];
      if (entry.idSize == 0) continue;
      const std::string_view id = Text(index, entry.idAt, entry.idSize);
      for (std::size_t slot = HashOf(id) & mask;; slot = (slot + 1) & mask) {
        const std::int32_t there = index.slots_[slot];
        if (there == 0) {
          index.slots_[slot] = static_cast<std::int32_t>(i) + FirstArticleNo;
          break;
        }
        if (index.MessageIdAt(there) == id) break;
      }
    }
  }
};

std::int32_t MessageIdIndex::ArticleOf(std::string_view messageId) const {
  if (slots_.empty() || messageId.empty() || messageId.size() > LongestMessageId) return 0;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = HashOf(messageId) & mask;; slot = (slot + 1) & mask) {
    const std::int32_t article = slots_[slot];
    if (article == 0) return 0;
    if (MessageIdAt(article) == messageId) return article;
  }
}

std::int32_t MessageIdIndex::ArticleOfMsgIdForm(std::string_view messageId) const {
  const std::int32_t served = ArticleOf(messageId);
  if (served != 0 || byMsgIdForm_.empty()) return served;
  const auto found = byMsgIdForm_.find(std::string(messageId));
  return found == byMsgIdForm_.end() ? 0 : found->second;
}

std::string_view MessageIdIndex::MessageIdAt(std::int32_t article) const {
  if (article < FirstArticleNo || article - FirstArticleNo >= Count()) return {};
  const Article& entry = articles_[static_cast<std::size_t>(article - FirstArticleNo)];
  return MessageIdIndexBuilder::Text(*this, entry.idAt, entry.idSize);
}

std::string_view MessageIdIndex::ParentMessageId(std::int32_t article) const {
  if (article < FirstArticleNo || article - FirstArticleNo >= Count()) return {};
  const Article& entry = articles_[static_cast<std::size_t>(article - FirstArticleNo)];
  if (entry.replySize > 0) {
    const std::string_view reply = MessageIdIndexBuilder::Text(*this, entry.replyAt, entry.replySize);
    const auto parent = byMsgIdForm_.empty() ? byMsgIdForm_.end() : byMsgIdForm_.find(std::string(reply));
    return parent == byMsgIdForm_.end() ? reply : MessageIdAt(parent->second);
  }
  return entry.linked != 0 ? MessageIdAt(entry.linked) : std::string_view();
}

std::string MessageIdIndex::References(std::int32_t article) const {
  // Nearest first while walking up; a chain that comes back to an article it passed ends there.
  std::vector<std::string_view> ancestors;
  for (std::int32_t at = article; static_cast<int>(ancestors.size()) < MostReferences;) {
    const std::string_view parent = ParentMessageId(at);
    if (parent.empty() || parent == MessageIdAt(article) ||
        std::find(ancestors.begin(), ancestors.end(), parent) != ancestors.end())
      break;
    ancestors.push_back(parent);
    at = ArticleOf(parent);
    if (at == 0) break;
  }
  std::string references;
  for (auto id = ancestors.rbegin(); id != ancestors.rend(); ++id) {
    if (!references.empty()) references += ' ';
    references.append(*id);
  }
  return references;
}

bool MessageIdIndex::ReferencesOfFirstStay(std::int32_t count) const {
  if (count < 0 || count > Count()) return false;
  std::unordered_set<std::string_view> later;
  for (std::int32_t article = count + FirstArticleNo; article < Count() + FirstArticleNo; ++article) {
    const std::string_view id = MessageIdAt(article);
    if (!id.empty()) later.insert(id);
  }
  for (const auto& [form, article] : byMsgIdForm_) {
    if (article >= count + FirstArticleNo) later.insert(form);
  }
  if (later.empty()) return true;
  for (std::int32_t i = 0; i < count; ++i) {
    const Article& entry = articles_[static_cast<std::size_t>(i)];
    if (entry.replySize > 0 && later.contains(MessageIdIndexBuilder::Text(*this, entry.replyAt, entry.replySize)))
      return false;
  }
  return true;
}

std::optional<std::uint64_t> ContentDigestOf(BaseReader& base, BaseKind kind, std::int64_t offset) {
  if (kind == 'M') return MsgDirContentDigest(base, offset);
  return IsJam(kind) ? JamContentDigest(base, offset) : SquishContentDigest(base, offset);
}

std::string StoredMessageId(BaseReader& base, BaseKind kind, std::int64_t offset, std::string_view areaTag,
                            const std::string& msgId, const std::string& rfcMessageId) {
  // A kludge that holds a form the gate makes of its own (no MSGID maps from it) would give
  // a message the Message-ID of another; it counts for nothing.
  if (IsValidMessageId(rfcMessageId) && !MsgIdOf(rfcMessageId).empty()) return rfcMessageId;
  if (HasMsgId(msgId)) return MessageIdOf(msgId);
  const std::optional<std::uint64_t> digest = ContentDigestOf(base, kind, offset);
  return digest ? ContentMessageId(areaTag, *digest) : std::string();
}

MessageIdIndex ReadMessageIdIndex(const std::string& basePath, BaseKind kind, std::string_view areaTag) {
  return MessageIdIndexBuilder::Read(basePath, kind, areaTag);
}

BaseStamp StampOfBase(const std::string& basePath, BaseKind kind) {
  if (kind == 'M') {
    const MsgDirListing listing = ListMsgDir(basePath);
    return BaseStamp{listing.directory, listing.contents};
  }
  const auto [header, index] = StampedFileExtensions(kind);
  return BaseStamp{StampOfFile(basePath + header), StampOfFile(basePath + index)};
}

std::array<const char*, 2> StampedFileExtensions(BaseKind kind) {
  return IsJam(kind) ? std::array<const char*, 2>{".jhr", ".jdx"} : std::array<const char*, 2>{".sqd", ".sqi"};
}

BaseStamp StampOfOpenBase(BaseReader& base, BaseKind kind) {
  if (kind == 'M') return BaseStamp{base.Listing().directory, base.Listing().contents};
  const auto stampOf = [&base](BaseFileKind file, const char* extension) {
    const ByteFile* open = base.File(file, extension);
    return open == nullptr ? FileStamp{} : StampOfOpenFile(*open);
  };
  return IsJam(kind) ? BaseStamp{stampOf(BaseFileKind::Header, ".jhr"), stampOf(BaseFileKind::Index, ".jdx")}
                     : BaseStamp{stampOf(BaseFileKind::Header, ".sqd"), stampOf(BaseFileKind::Index, ".sqi")};
}

std::shared_ptr<const MessageIdIndex> MessageIdIndexCache::IndexOf(const std::string& basePath, BaseKind kind,
                                                                   std::string_view areaTag) {
  return IndexOf(basePath, kind, areaTag, StampOfBase(basePath, kind));
}

std::shared_ptr<const MessageIdIndex> MessageIdIndexCache::IndexOf(const std::string& basePath, BaseKind kind,
                                                                   std::string_view areaTag, BaseStamp stamp) {
  return IndexWithDigests(basePath, kind, areaTag, stamp, nullptr);
}

std::shared_ptr<const MessageIdIndex> MessageIdIndexCache::IndexOf(const std::string& basePath, BaseKind kind,
                                                                   std::string_view areaTag,
                                                                   const TakenDigests& taken) {
  return IndexWithDigests(basePath, kind, areaTag, taken.stamp, &taken);
}

std::shared_ptr<const MessageIdIndex> MessageIdIndexCache::IndexWithDigests(const std::string& basePath,
                                                                            BaseKind kind, std::string_view areaTag,
                                                                            BaseStamp stamp,
                                                                            const TakenDigests* taken) {
  std::string key;
  key.reserve(basePath.size() + areaTag.size() + 2);
  key += kind;
  key += basePath;
  key += '\0';
  key += areaTag;
  Entry& entry = entries_[key];
  if (entry.index && entry.settled && entry.stamp == stamp) return entry.index;
  std::int64_t started = clock_();
  // A JAM base that only grew since its index was read keeps the entries of that part.
  std::optional<JamPart> grownFrom = entry.index ? entry.part : std::nullopt;
  // Digests taken for another earlier part hold all this needs but that part's.
  const bool takeDigests = taken != nullptr && (!grownFrom || taken->earlier == grownFrom);
  if (takeDigests) started = taken->takenAt;
  BaseDigests digests = takeDigests ? taken->digests : DigestBaseFiles(basePath, kind, grownFrom);
  const auto settledAt = [](const BaseStamp& files, std::int64_t readAt) {
    return StampSettledAt(files.header, readAt) && StampSettledAt(files.index, readAt);
  };
  // New stamps on the same header and index bytes (a touch) leave the index as it was read.
  if (entry.index && digests.contents.has_value() && entry.contents.has_value() &&
      *digests.contents == *entry.contents) {
    entry.stamp = stamp;
    entry.settled = settledAt(stamp, started);
    return entry.index;
  }
  // The files are stamped before and after the reading; a change meanwhile means another
  // reading, and one that never finds the files still keeps the index for this call only.
  constexpr int attempts = 3;
  for (int attempt = 1;; ++attempt) {
    if (attempt > 1) {
      started = clock_();
      grownFrom.reset();
      digests = DigestBaseFiles(basePath, kind, std::nullopt);
    }
    entry.contents = digests.contents;
    entry.part = digests.part;
    std::shared_ptr<MessageIdIndex> index;
    if (grownFrom && digests.earlier == grownFrom) {
      // Grown where it lies when nobody else holds it; else a copy of it grows.
      index = entry.index.use_count() == 1 ? entry.index : std::make_shared<MessageIdIndex>(*entry.index);
      if (!MessageIdIndexBuilder::Extend(*index, basePath, areaTag)) index.reset();
    }
    if (!index) {
      index = std::make_shared<MessageIdIndex>(MessageIdIndexBuilder::Read(basePath, kind, areaTag, entry.index.get()));
      ++reads_;
    }
    entry.index = std::move(index);
    const BaseStamp after = StampOfBase(basePath, kind);
    const bool unchanged = after == stamp;
    // What was read while the files changed is no part to grow from.
    if (!unchanged) entry.part.reset();
    entry.stamp = after;
    entry.settled = unchanged && settledAt(stamp, started);
    if (unchanged || attempt == attempts) return entry.index;
    stamp = after;
  }
}

}  // namespace drav

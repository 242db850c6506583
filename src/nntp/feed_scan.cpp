// The search of the carried areas for articles to feed: each area whose base changed since
// the last pass (by the stamps its Message-ID index is checked with) gives every Message-ID
// it holds, as sliced work; and the article of an offer composed for the wire.
#include "nntp/feed_scan.h"

#include "nntp/article_lookup.h"
#include "nntp/placed_article.h"

namespace drav {

namespace {

std::string StampKey(const Area& area) { return std::string(1, area.kind) + area.path + '\n' + area.tag; }

bool Settled(const FileStamp& stamp, std::int64_t now) {
  return now - stamp.modifiedNs >= MessageIdIndexCache::StampSettleTime;
}

}  // namespace

Sliced<FeedScanPass> ScanForFeeds(MessageIdIndexCache& cache, AreaListSnapshot areas, FeedScanStamps& stamps,
                                  FeedArticleFound found, bool all, FileClock clock) {
  FeedScanPass pass;
  for (const Area& area : areas->Areas()) {
    co_await WorkDone{AreaLookUpWork};
    if (!areas->Served(area)) {
      pass.everyAreaRead = false;
      continue;
    }
    if (areas->Find(area.tag) != &area) continue;  // a tag listed again names the first area
    const std::string key = StampKey(area);
    const BaseStamp stamp = StampOfBase(area.path, area.kind);
    const auto remembered = stamps.find(key);
    if (!all && remembered != stamps.end() && remembered->second == stamp) continue;
    // A base the tosser is still writing waits for a later pass: its index could not be
    // trusted, and every article composed from it would read the index anew.
    const std::int64_t now = clock();
    if (!Settled(stamp.header, now) || !Settled(stamp.index, now)) {
      pass.everyAreaRead = false;
      continue;
    }
    const std::shared_ptr<const MessageIdIndex> index = cache.IndexOf(area.path, area.kind, area.tag, stamp);
    stamps[key] = stamp;
    for (std::int32_t number = FirstArticleNo; number <= index->Count(); ++number) {
      const std::string_view messageId = index->MessageIdAt(number);
      if (!messageId.empty()) {
        found(area, messageId);
        ++pass.articles;
      }
      co_await WorkDone{FeedScanArticleWork};
    }
  }
  co_return pass;
}

std::optional<std::string> ComposeFeedArticle(ServiceState& state, const FeedOffer& offer) {
  const AreaListSnapshot areas = state.areas;
  const Area* area = areas->Find(offer.areaTag);
  if (area == nullptr) return std::nullopt;
  ArticlePlace place{area->tag, area->path, area->kind, 0, false, areas->NameOf(*area)};
  place.number = IndexOfPlace(state, place)->ArticleOf(offer.messageId);
  if (place.number == 0) return std::nullopt;
  return ArticleOnTheWire(state, place);
}

}  // namespace drav

// The search of the carried areas for articles to feed: each area whose base changed since
// the last pass (by the stamps its Message-ID index is checked with) gives every Message-ID
// it holds, as sliced work; and the article of an offer composed for the wire.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/files.h"
#include "core/sliced_work.h"
#include "msgbase/area_list.h"
#include "msgbase/message_id_index.h"
#include "nntp/peer_feed.h"
#include "nntp/session.h"

namespace drav {

// The stamps of each area's base as the last pass read it, by kind, base path and tag. An
// area whose base is still changing (modified within the index's settle time) is passed over
// and not remembered, so that a later pass reads it once it stands still.
using FeedScanStamps = std::unordered_map<std::string, BaseStamp>;

// What one pass found: the articles it went through, and whether every area of the list
// was read (no base missing, unreadable or still changing), so that what it did not find is
// known to be stored nowhere.
struct FeedScanPass {
  std::size_t articles = 0;
  bool everyAreaRead = true;
};

// A Message-ID found, with the area that holds it.
using FeedArticleFound = std::function<void(const Area& area, std::string_view messageId)>;

// Goes through the areas of the list (the first area of each tag), and, for each whose base
// stamps differ from those remembered (every area when all is true), hands every article's
// Message-ID to found, in the order of the list and of the articles. Each article counts as
// FeedScanArticleWork bytes of sliced work, each area as AreaLookUpWork (the check of its
// index's files costs about what a kilobyte of text does). The cache, the stamps and found
// must outlive the work.
inline constexpr std::size_t FeedScanArticleWork = 64;
inline constexpr std::size_t AreaLookUpWork = 1024;
Sliced<FeedScanPass> ScanForFeeds(MessageIdIndexCache& cache, AreaListSnapshot areas, FeedScanStamps& stamps,
                                  FeedArticleFound found, bool all, FileClock clock = FileClockNow);

// The article of the offer as ARTICLE sends it, under its group's served name, found by its
// Message-ID in the area the offer names, so that a pack meanwhile does not mislead it;
// nothing when that area no longer holds it.
std::optional<std::string> ComposeFeedArticle(ServiceState& state, const FeedOffer& offer);

}  // namespace drav

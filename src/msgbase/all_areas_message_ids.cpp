// One look-up of a Message-ID over all areas: a map from each Message-ID's digest to the
// places in the area list of the areas that hold it, kept in step with their indexes.
#include "msgbase/all_areas_message_ids.h"

#include <algorithm>

#include "core/digest.h"

namespace drav {

void AllAreasMessageIds::Clear() {
  changes_.Stop();
  areas_ = nullptr;
  refreshed_ = 0;
  indexes_.clear();
  places_.clear();
}

void AllAreasMessageIds::Forget(std::uint32_t place, std::string_view messageId) {
  const auto [from, to] = places_.equal_range(DigestOf(messageId));
  for (auto at = from; at != to; ++at) {
    if (at->second == place) {
      places_.erase(at);
      return;
    }
  }
}

void AllAreasMessageIds::Add(std::uint32_t place, std::string_view messageId) {
  if (messageId.empty()) return;
  // A Message-ID held twice in one area names the area once.
  const std::uint64_t digest = DigestOf(messageId);
  const auto [from, to] = places_.equal_range(digest);
  if (std::none_of(from, to, [place](const auto& entry) { return entry.second == place; })) {
    places_.emplace(digest, place);
  }
}

void AllAreasMessageIds::Take(std::uint32_t place, std::shared_ptr<const MessageIdIndex> index) {
  std::shared_ptr<const MessageIdIndex>& taken = indexes_[place];
  if (taken == index) return;
  if (taken) {
    for (std::int32_t article = FirstArticleNo; article < FirstArticleNo + taken->Count(); ++article) {
      Forget(place, taken->MessageIdAt(article));
    }
    for (const auto& [messageId, article] : taken->MsgIdForms()) Forget(place, messageId);
  }
  taken = std::move(index);
  for (std::int32_t article = FirstArticleNo; article < FirstArticleNo + taken->Count(); ++article) {
    Add(place, taken->MessageIdAt(article));
  }
  for (const auto& [messageId, article] : taken->MsgIdForms()) Add(place, messageId);
}

std::shared_ptr<const MessageIdIndex> AllAreasMessageIds::IndexNow(MessageIdIndexCache& cache, const Area& area) {
  ++checks_;
  return cache.IndexOf(area.path, area.kind, area.tag);
}

void AllAreasMessageIds::Check(MessageIdIndexCache& cache, const AreaList& areas,
                               const std::vector<std::uint32_t>& places) {
  for (const std::uint32_t place : places) Take(place, IndexNow(cache, areas.Areas()[place]));
}

void AllAreasMessageIds::CheckAll(MessageIdIndexCache& cache, const AreaList& areas) {
  // The directories are watched before the areas are checked: a change after a check is told.
  changes_.WatchAll();
  for (std::uint32_t place = 0; place < areas.size(); ++place) Take(place, IndexNow(cache, areas.Areas()[place]));
  refreshed_ = clock_();
}

MessageIdLocation AllAreasMessageIds::FindAmongPlaces(MessageIdIndexCache& cache, const AreaList& areas,
                                                      std::string_view messageId, const AreaFilter& searched,
                                                      MessageIdMatch match) {
  const auto [from, to] = places_.equal_range(DigestOf(messageId));
  std::vector<std::uint32_t> candidates;
  for (auto at = from; at != to; ++at) candidates.push_back(at->second);
  std::sort(candidates.begin(), candidates.end());
  for (const std::uint32_t place : candidates) {
    const Area& area = areas.Areas()[place];
    if (searched && !searched(area)) continue;
    std::shared_ptr<const MessageIdIndex> index = IndexNow(cache, area);
    const std::int32_t article =
        match == MessageIdMatch::Served ? index->ArticleOf(messageId) : index->ArticleOfMsgIdForm(messageId);
    // The area's index is taken as it is now; the places of the others stay as they are.
    Take(place, std::move(index));
    if (article != 0) return MessageIdLocation{&area, article};
  }
  return {};
}

MessageIdLocation AllAreasMessageIds::Find(MessageIdIndexCache& cache, const AreaList& areas,
                                           std::string_view messageId, const AreaFilter& searched,
                                           MessageIdMatch match) {
  if (messageId.empty() || messageId.size() > LongestMessageId) return {};
  bool checkedAll = true;
  if (areas_ != &areas || indexes_.size() != areas.size()) {
    Clear();
    areas_ = &areas;
    indexes_.resize(areas.size());
    changes_.Follow(areas);
    CheckAll(cache, areas);
  } else if (clock_() - refreshed_ > RefreshInterval) {
    CheckAll(cache, areas);
  } else if (const ToldAreas told = changes_.Told(); told.lost) {
    CheckAll(cache, areas);
  } else {
    Check(cache, areas, told.places);
    checkedAll = false;
  }
  const MessageIdLocation found = FindAmongPlaces(cache, areas, messageId, searched, match);
  if (found.area != nullptr || checkedAll) return found;
  // What no area is known to hold may have been tossed since into an area whose changes the
  // watch cannot tell: those are checked again by their stamps.
  const std::vector<std::uint32_t>& untold = changes_.Untold();
  if (untold.empty()) return found;
  Check(cache, areas, untold);
  return FindAmongPlaces(cache, areas, messageId, searched, match);
}

}  // namespace drav

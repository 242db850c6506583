// One look-up of a Message-ID over all areas: a map from each Message-ID's digest to the
// places in the area list of the areas that hold it, kept in step with their indexes.
#include "msgbase/all_areas_message_ids.h"

#include <algorithm>

#include "core/digest.h"

namespace drav {

void AllAreasMessageIds::Clear() {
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

void AllAreasMessageIds::Refresh(MessageIdIndexCache& cache, const AreaList& areas) {
  if (areas_ != &areas || indexes_.size() != areas.size()) {
    Clear();
    areas_ = &areas;
    indexes_.resize(areas.size());
  }
  for (std::uint32_t place = 0; place < areas.size(); ++place) {
    const Area& area = areas.Areas()[place];
    Take(place, cache.IndexOf(area.path, area.kind, area.tag));
  }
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
    std::shared_ptr<const MessageIdIndex> index = cache.IndexOf(area.path, area.kind, area.tag);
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
  const bool checkDue = areas_ != &areas || clock_() - refreshed_ > RefreshInterval;
  if (checkDue) Refresh(cache, areas);
  const MessageIdLocation found = FindAmongPlaces(cache, areas, messageId, searched, match);
  if (found.area != nullptr || checkDue) return found;
  // What no area is known to hold may have been tossed since the last check: every area's
  // stamps are checked again, and only the indexes of those that changed are read.
  Refresh(cache, areas);
  return FindAmongPlaces(cache, areas, messageId, searched, match);
}

}  // namespace drav

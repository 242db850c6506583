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

void AllAreasMessageIds::Take(std::uint32_t place, std::shared_ptr<const MessageIdIndex> index) {
  std::shared_ptr<const MessageIdIndex>& taken = indexes_[place];
  if (taken == index) return;
  if (taken) {
    for (std::int32_t article = FirstArticleNo; article < FirstArticleNo + taken->Count(); ++article) {
      const auto [from, to] = places_.equal_range(DigestOf(taken->MessageIdAt(article)));
      for (auto at = from; at != to; ++at) {
        if (at->second == place) {
          places_.erase(at);
          break;
        }
      }
    }
  }
  taken = std::move(index);
  for (std::int32_t article = FirstArticleNo; article < FirstArticleNo + taken->Count(); ++article) {
    const std::string_view id = taken->MessageIdAt(article);
    if (id.empty()) continue;
    // A Message-ID held twice in one area names the area once.
    const std::uint64_t digest = DigestOf(id);
    const auto [from, to] = places_.equal_range(digest);
    if (std::none_of(from, to, [place](const auto& entry) { return entry.second == place; })) {
      places_.emplace(digest, place);
    }
  }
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

MessageIdLocation AllAreasMessageIds::Find(MessageIdIndexCache& cache, const AreaList& areas,
                                           std::string_view messageId, const AreaFilter& searched) {
  if (messageId.empty() || messageId.size() > LongestMessageId) return {};
  if (areas_ != &areas || clock_() - refreshed_ > RefreshInterval) Refresh(cache, areas);
  const auto [from, to] = places_.equal_range(DigestOf(messageId));
  std::vector<std::uint32_t> candidates;
  for (auto at = from; at != to; ++at) candidates.push_back(at->second);
  std::sort(candidates.begin(), candidates.end());
  for (const std::uint32_t place : candidates) {
    const Area& area = areas.Areas()[place];
    if (searched && !searched(area)) continue;
    std::shared_ptr<const MessageIdIndex> index = cache.IndexOf(area.path, area.kind, area.tag);
    const std::int32_t article = index->ArticleOf(messageId);
    // The area's index is taken as it is now; the places of the others stay as they are.
    Take(place, std::move(index));
    if (article != 0) return MessageIdLocation{&area, article};
  }
  return {};
}

}  // namespace drav

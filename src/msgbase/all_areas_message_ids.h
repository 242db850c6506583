// One look-up of a Message-ID over all areas: which areas hold it, from their kept indexes,
// so that finding an article outside the selected group reads one area's index, not every
// area's, whatever the number of areas.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/files.h"
#include "msgbase/area_list.h"
#include "msgbase/message_id_index.h"

namespace drav {

// The areas of a list that hold each Message-ID, as their indexes in a MessageIdIndexCache
// gave them. A Message-ID found is checked in the areas said to hold it, each through the
// cache, against its base files' stamps, in the list's order: what is found is as current
// as a look-up area by area. What is not found is told so from the areas as they were at the
// last check of them all, made again once it is older than RefreshInterval: a message tossed
// meanwhile into an area where it was not is found from the next check on.
class AllAreasMessageIds {
 public:
  AllAreasMessageIds() = default;
  explicit AllAreasMessageIds(FileClock clock) : clock_(clock) {}

  // The first area of the list, in its order, whose index holds the Message-ID, among the
  // areas searched picks (all of them without it). The list must outlive its use here, or
  // Clear come first.
  MessageIdLocation Find(MessageIdIndexCache& cache, const AreaList& areas, std::string_view messageId,
                         const AreaFilter& searched = nullptr);
  // Forgets every area, as after a reload of the area list.
  void Clear();

  static constexpr std::int64_t RefreshInterval = 1'000'000'000;  // nanoseconds

 private:
  void Refresh(MessageIdIndexCache& cache, const AreaList& areas);
  // Takes the index of the area at that place in the list, when it is not the one taken.
  void Take(std::uint32_t place, std::shared_ptr<const MessageIdIndex> index);

  FileClock clock_ = FileClockNow;
  const AreaList* areas_ = nullptr;  // the list the places are of
  std::int64_t refreshed_ = 0;       // when every area was last checked
  std::vector<std::shared_ptr<const MessageIdIndex>> indexes_;  // by place in the list
  std::unordered_multimap<std::uint64_t, std::uint32_t> places_;  // Message-ID digest -> place
};

}  // namespace drav

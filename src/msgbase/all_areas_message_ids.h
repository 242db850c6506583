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
#include "msgbase/area_changes.h"
#include "msgbase/area_list.h"
#include "msgbase/message_id_index.h"

namespace drav {

// The areas of a list that hold each Message-ID, as their indexes in a MessageIdIndexCache
// gave them. At each look-up the areas whose base files a watch over their directories told
// of (AreaChanges) are checked again through the cache, against their files' stamps: a
// change made before the look-up is among those told, so a message tossed into any area
// meanwhile is found, and a look-up costs no stat of every area's files. A Message-ID found
// is checked in the areas said to hold it, in the list's order. One that none is said to
// hold has the areas whose changes the watch cannot tell (every area, without a watch)
// checked again before it is told not found. Every area is also checked, and every directory
// watched anew, once the last such check is older than RefreshInterval: that catches what no
// watch tells (a base written through a memory mapping, a directory renamed or a link
// retargeted above the one watched), and finds a copy tossed into such an area earlier in
// the list than the one found from then on.
class AllAreasMessageIds {
 public:
  AllAreasMessageIds() = default;
  explicit AllAreasMessageIds(FileClock clock) : clock_(clock) {}

  // The first area of the list, in its order, whose index holds the Message-ID as match
  // says, among the areas searched picks (all of them without it). The list must outlive its
  // use here, or Clear come first.
  MessageIdLocation Find(MessageIdIndexCache& cache, const AreaList& areas, std::string_view messageId,
                         const AreaFilter& searched = nullptr, MessageIdMatch match = MessageIdMatch::Served);
  // Forgets every area and ends the watch, as after a reload of the area list.
  void Clear();
  // How many times an area's index was checked against its base files so far, for those who
  // watch the cost.
  std::uint64_t Checks() const { return checks_; }

  // How soon a change the watch cannot tell is seen in any case (above).
  static constexpr std::int64_t RefreshInterval = 1'000'000'000;  // nanoseconds

 private:
  // The area's index as it is now, through the cache, counted as a check.
  std::shared_ptr<const MessageIdIndex> IndexNow(MessageIdIndexCache& cache, const Area& area);
  // Watches every directory anew and checks every area.
  void CheckAll(MessageIdIndexCache& cache, const AreaList& areas);
  // Checks the areas at those places in the list.
  void Check(MessageIdIndexCache& cache, const AreaList& areas, const std::vector<std::uint32_t>& places);
  // The first of the areas said to hold the Message-ID that does, checked as they are now.
  MessageIdLocation FindAmongPlaces(MessageIdIndexCache& cache, const AreaList& areas, std::string_view messageId,
                                    const AreaFilter& searched, MessageIdMatch match);
  // Takes the index of the area at that place in the list, when it is not the one taken.
  void Take(std::uint32_t place, std::shared_ptr<const MessageIdIndex> index);
  void Forget(std::uint32_t place, std::string_view messageId);
  void Add(std::uint32_t place, std::string_view messageId);

  FileClock clock_ = FileClockNow;
  const AreaList* areas_ = nullptr;  // the list the places are of
  std::int64_t refreshed_ = 0;       // when every area was last checked
  AreaChanges changes_;
  std::uint64_t checks_ = 0;
  std::vector<std::shared_ptr<const MessageIdIndex>> indexes_;  // by place in the list
  // The digest of each Message-ID an index finds an article by, served or of its MSGID, to
  // the place of the area.
  std::unordered_multimap<std::uint64_t, std::uint32_t> places_;
};

}  // namespace drav

// The area list read from areas.bbs: one entry per usable echo area (tag, TAB, base path)
// and the base kind of each ("J" or "S"), and the look-ups by tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace drav {

extern std::vector<std::string> AreaList;
extern std::vector<std::string> AreaKinds;

void LoadAreaList();
std::string FindAreaPath(const std::string& tag);
char GroupBaseKind(const std::string& name);

// The tag of an area list entry: the text before its first TAB.
std::string AreaTag(const std::string& entry);

// A walk over the list in order that finds each area's base path as FindAreaPath does (the
// path of the first entry with the tag) without searching the list for every area: an
// entry's own path serves unless an earlier entry has the same tag, which the walk notes as
// it goes. A reload of the list meanwhile, or any other step, falls back to the search.
struct AreaWalk {
  std::unordered_set<std::string> seenTags;
  std::uint64_t listLoad = 0;
  std::size_t next = 0;
};
std::string WalkAreaPath(AreaWalk& walk, std::size_t index, const std::string& tag);

}  // namespace drav

// The area list read from areas.bbs: one entry per usable echo area (tag, TAB, base path)
// and the base kind of each ("J" or "S"), and the look-ups by tag.
#pragma once

#include <string>
#include <vector>

namespace drav {

extern std::vector<std::string> AreaList;
extern std::vector<std::string> AreaKinds;

void LoadAreaList();
std::string FindAreaPath(const std::string& tag);
char GroupBaseKind(const std::string& name);

// The tag of an area list entry: the text before its first TAB.
std::string AreaTag(const std::string& entry);

}  // namespace drav

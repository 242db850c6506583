// Loading the area list from the areas file the settings name, with the operator told when
// that file cannot be read (the list is empty then).
#pragma once

#include <string>
#include <vector>

#include "msgbase/area_list.h"

#include <string>

namespace drav {

// The areas file read once: every area line, the area list of those whose base exists, and,
// when the file cannot be read (both then empty), problem "cannot read areas file PATH:
// REASON" with the system's reason.
struct LoadedAreas {
  std::vector<Area> lines;
  AreaList areas;
  std::string problem;  // empty when the file was read
};
// The areas are served under the naming.
LoadedAreas LoadAreasFile(const std::string& areasBbsPath, const GroupNaming& naming = {});

}  // namespace drav

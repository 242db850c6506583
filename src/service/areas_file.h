// Loading the area list from the areas file the settings name, with the operator told when
// that file cannot be read (the list is empty then).
#pragma once

#include <string>

#include "msgbase/area_list.h"

#include <string>

namespace drav {

// The area list of the areas file; when the file cannot be read, an empty list, and problem
// is "cannot read areas file PATH: REASON" with the system's reason.
struct LoadedAreas {
  AreaList areas;
  std::string problem;  // empty when the file was read
};
LoadedAreas LoadAreasFile(const std::string& areasBbsPath);

}  // namespace drav

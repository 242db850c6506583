// Loading the area list from the areas file the settings name, with the operator told when
// that file cannot be read (the list is empty then).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "msgbase/area_list.h"

namespace drav {

// The areas file read once: its area lines and those that cannot be, every area, the area list
// of every area (each served while its base can be read), and, when the file cannot be read
// (all then empty), problem "cannot read areas file PATH: REASON" with the system's reason.
struct LoadedAreas {
  std::vector<AreaFileLine> fileLines;  // the lines that describe areas or cannot
  std::vector<Area> lines;
  AreaList areas;
  std::string problem;  // empty when the file was read
};
// The areas are served under the naming, beside the netmail base when there is one.
LoadedAreas LoadAreasFile(const std::string& areasBbsPath, const GroupNaming& naming = {},
                          std::optional<NetmailBase> netmail = std::nullopt);

// What is wrong with the lines of the areas file, each as "FILE line N: WHY": lines that
// cannot be area lines, area lines without a tag, and tags already on an earlier line.
std::vector<std::string> AreaLineProblems(const std::string& areasBbsPath, const std::vector<AreaFileLine>& lines);

}  // namespace drav

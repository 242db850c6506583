// Loading the area list from the areas file the settings name; the list reader itself takes
// a missing file for an empty list, so the file is tried first to tell the operator why.
#include "service/areas_file.h"

#include "msgbase/area_list.h"
#include "core/files.h"
#include "core/settings.h"

#include <unordered_map>

namespace drav {

LoadedAreas LoadAreasFile(const std::string& areasBbsPath, const GroupNaming& naming,
                          std::optional<NetmailBase> netmail) {
  LoadedAreas loaded;
  const std::string reason = UnreadableReason(areasBbsPath);
  if (!reason.empty()) loaded.problem = "cannot read areas file " + areasBbsPath + ": " + reason;
  ReadAreaFile(areasBbsPath, loaded.fileLines);
  for (const AreaFileLine& line : loaded.fileLines) {
    if (line.area) loaded.lines.push_back(*line.area);
  }
  // Every area line is listed; each base is looked for at the command that names it.
  loaded.areas = AreaList(loaded.lines, naming, BaseLookUp::WhenReadable, std::move(netmail));
  return loaded;
}

std::vector<std::string> AreaLineProblems(const std::string& areasBbsPath, const std::vector<AreaFileLine>& lines) {
  std::vector<std::string> problems;
  std::unordered_map<std::string, int> lineOfTag;
  for (const AreaFileLine& line : lines) {
    const std::string where = areasBbsPath + " line " + std::to_string(line.number) + ": ";
    if (!line.area) {
      problems.push_back(where + line.unusable);
    } else if (line.area->tag.empty()) {
      problems.push_back(where + "no area tag after the base path " + line.area->path);
    } else if (const auto [first, isNew] = lineOfTag.emplace(line.area->tag, line.number); !isNew) {
      problems.push_back(where + "area tag " + line.area->tag + " is already on line " + std::to_string(first->second) +
                         ", which is the one served");
    }
  }
  return problems;
}

}  // namespace drav

// Loading the area list from the areas file the settings name; the list reader itself takes
// a missing file for an empty list, so the file is tried first to tell the operator why.
#include "service/areas_file.h"

#include "msgbase/area_list.h"
#include "core/files.h"
#include "core/settings.h"

namespace drav {

LoadedAreas LoadAreasFile(const std::string& areasBbsPath, const GroupNaming& naming) {
  LoadedAreas loaded;
  const std::string reason = UnreadableReason(areasBbsPath);
  if (!reason.empty()) loaded.problem = "cannot read areas file " + areasBbsPath + ": " + reason;
  ReadAreaLines(areasBbsPath, loaded.lines);
  loaded.areas = UsableAreas(loaded.lines, naming);
  return loaded;
}

}  // namespace drav

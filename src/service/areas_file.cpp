// Loading the area list from the areas file the settings name; the list reader itself takes
// a missing file for an empty list, so the file is tried first to tell the operator why.
#include "service/areas_file.h"

#include "msgbase/area_list.h"
#include "core/files.h"
#include "core/settings.h"

namespace drav {

LoadedAreas LoadAreasFile(const std::string& areasBbsPath) {
  const std::string reason = UnreadableReason(areasBbsPath);
  LoadedAreas loaded{LoadAreaList(areasBbsPath), std::string()};
  if (!reason.empty()) loaded.problem = "cannot read areas file " + areasBbsPath + ": " + reason;
  return loaded;
}

}  // namespace drav

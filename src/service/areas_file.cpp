// Loading the area list from the areas file the settings name; the list reader itself takes
// a missing file for an empty list, so the file is tried first to tell the operator why.
#include "service/areas_file.h"

#include "msgbase/area_list.h"
#include "core/files.h"
#include "core/settings.h"

namespace drav {

std::string LoadAreasFile() {
  const std::string reason = UnreadableReason(Settings.AreasBbsPath);
  LoadAreaList();
  if (reason.empty()) return {};
  return "cannot read areas file " + Settings.AreasBbsPath + ": " + reason;
}

}  // namespace drav

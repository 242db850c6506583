// Loading the area list from the areas file the settings name, with the operator told when
// that file cannot be read (the list is empty then).
#pragma once

#include <string>

namespace drav {

// Loads the area list; gives "cannot read areas file PATH: REASON" with the system's reason
// when the file cannot be read, empty when it was read.
std::string LoadAreasFile();

}  // namespace drav

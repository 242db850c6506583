// The settings in force for the whole process.
// Starts with the built-in defaults; the configuration store replaces them on load.
#include "util/Settings.h"

namespace drav {

SettingsRecord Settings;

}  // namespace drav

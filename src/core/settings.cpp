// The settings in force for the whole process.
// Starts with the built-in defaults; the configuration store replaces them on load.
#include "core/settings.h"

namespace drav {

SettingsRecord Settings;

}  // namespace drav

// The configuration store: the settings loaded from and saved to the settings
// storage, with defaults written back and paths normalised in memory.
#pragma once

#include <string>
#include <vector>

#include "core/settings.h"
#include "qt/settings_storage.h"
#include "service/setting_values.h"

namespace drav {

// The settings stored at the location (the default store unless a file is named), the
// defaults of missing values written back unless the location is read-only; when the store cannot be read, the built-in
// defaults, and problem says which file and why.
struct LoadedSettings {
  SettingsRecord settings;
  std::string problem;  // empty when the store was read
  std::string file;     // the file the store lives in
  // Stored numbers that are no number or lie outside their range; their defaults are in
  // settings.
  std::vector<UnusableValue> unusableNumbers;
};
LoadedSettings LoadSettings(const SettingsLocation& location = {});
void SaveSettings(const SettingsRecord& settings, const SettingsLocation& location = {});

}  // namespace drav

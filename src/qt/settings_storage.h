// The settings storage: one key of named string and integer values, kept by QSettings under
// organisation "Holmvik", application "NNTPserver", group "config".
#pragma once

#include <memory>
#include <string>

class QSettings;

namespace drav {

// An open settings key; closing it (or dropping the object) writes pending changes.
struct SettingsKey {
  std::unique_ptr<QSettings> store;
  SettingsKey();
  SettingsKey(const SettingsKey&) = delete;
  SettingsKey& operator=(const SettingsKey&) = delete;
  ~SettingsKey();
};

// Opens the key, creating it when missing; false when the storage cannot be used.
bool OpenSettingsKey(SettingsKey& key);
// Why an opened key's store could not be read, as "cannot read settings store FILE: REASON"
// with the system's reason; empty when it was read (or did not exist yet).
std::string SettingsStoreProblem(const SettingsKey& key);
// An absent value reads as the empty text.
std::string ReadSettingString(SettingsKey& key, const std::string& name);
// A boolean is stored as the integer 0 or 1; false when the value is absent or is not one.
bool ReadSettingBool(SettingsKey& key, const std::string& name, bool& value);
bool SettingExists(SettingsKey& key, const std::string& name);
void WriteSettingString(SettingsKey& key, const std::string& name, const std::string& value);
void WriteSettingBool(SettingsKey& key, const std::string& name, bool value);
// Writes pending changes and closes the key; false when they could not be written.
bool CloseSettingsKey(SettingsKey& key);

}  // namespace drav

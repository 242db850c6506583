// The settings storage: one key of named string and integer values, kept by QSettings under
// organisation "Holmvik", application "NNTPserver", group "config", or in a file of that form.
#pragma once

#include <map>
#include <memory>
#include <string>

class QSettings;

namespace drav {

// Where the settings are kept: the user's default store, or, when file is set, that file in
// the same INI form (group [config]) as the default store on Linux.
struct SettingsLocation {
  std::string file;  // empty for the default store
  // The store is only read: no default is written back and nothing is created, so a
  // read-only store serves as well as a writable one.
  bool readOnly = false;
};

// An open settings key; closing it (or dropping the object) writes pending changes.
struct SettingsKey {
  std::unique_ptr<QSettings> store;
  // A file given by name that does not exist: the store reads as empty, is named as a
  // problem, and is not created by writes.
  bool namedFileMissing = false;
  bool readOnly = false;
  // Values of the file that QSettings' own reading would cut short, as the file holds them;
  // they take the place of QSettings' reading.
  std::map<std::string, std::string> handWritten;
  SettingsKey();
  SettingsKey(const SettingsKey&) = delete;
  SettingsKey& operator=(const SettingsKey&) = delete;
  ~SettingsKey();
};

// Opens the key at the location, the default store created when missing unless the location
// is read-only; false when the storage cannot be used. Writes to a read-only key change
// nothing.
bool OpenSettingsKey(SettingsKey& key, const SettingsLocation& location);
// Why an opened key's store could not be read, as "cannot read settings store FILE: REASON"
// with the system's reason; empty when it was read (or, for the default store, did not
// exist yet).
std::string SettingsStoreProblem(const SettingsKey& key);
// An absent value reads as the empty text.
std::string ReadSettingString(SettingsKey& key, const std::string& name);
// An integer in decimal; false when the value is absent or is no integer of that size.
bool ReadSettingInt(SettingsKey& key, const std::string& name, int& value);
// A boolean is stored as the integer 0 or 1; false when the value is absent or is not one.
bool ReadSettingBool(SettingsKey& key, const std::string& name, bool& value);
bool SettingExists(SettingsKey& key, const std::string& name);
void WriteSettingString(SettingsKey& key, const std::string& name, const std::string& value);
void WriteSettingInt(SettingsKey& key, const std::string& name, int value);
void WriteSettingBool(SettingsKey& key, const std::string& name, bool value);
// The file the key's store lives in (the registry key's path on Windows).
std::string SettingsStoreFile(const SettingsKey& key);
// Writes pending changes and closes the key; false when they could not be written.
bool CloseSettingsKey(SettingsKey& key);

}  // namespace drav

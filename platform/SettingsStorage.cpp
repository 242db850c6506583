// The settings storage on QSettings: the native store of the current user (a file under the
// XDG configuration directory on Linux, the registry on Windows), group "config".
#include "platform/SettingsStorage.h"

#include <QSettings>
#include <QString>
#include <QVariant>

namespace drav {

namespace {

constexpr const char* Organisation = "Holmvik";
constexpr const char* Application = "NNTPserver";
constexpr const char* Group = "config";

QString KeyName(const std::string& name) { return QString::fromLocal8Bit(name); }

}  // namespace

SettingsKey::SettingsKey() = default;
SettingsKey::~SettingsKey() = default;

bool OpenSettingsKey(SettingsKey& key) {
  key.store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                          Organisation, Application);
  key.store->beginGroup(Group);
  return key.store->status() == QSettings::NoError;
}

std::string ReadSettingString(SettingsKey& key, const std::string& name) {
  if (!key.store) return {};
  return key.store->value(KeyName(name)).toString().toLocal8Bit().toStdString();
}

bool ReadSettingBool(SettingsKey& key, const std::string& name, bool& value) {
  if (!key.store) return false;
  const QVariant stored = key.store->value(KeyName(name));
  if (!stored.isValid()) return false;
  bool isInteger = false;
  const int number = stored.toString().toInt(&isInteger);
  if (!isInteger || (number != 0 && number != 1)) return false;
  value = number == 1;
  return true;
}

bool SettingExists(SettingsKey& key, const std::string& name) {
  return key.store && key.store->contains(KeyName(name));
}

void WriteSettingString(SettingsKey& key, const std::string& name, const std::string& value) {
  if (key.store) key.store->setValue(KeyName(name), QString::fromLocal8Bit(value));
}

void WriteSettingBool(SettingsKey& key, const std::string& name, bool value) {
  if (key.store) key.store->setValue(KeyName(name), value ? 1 : 0);
}

bool CloseSettingsKey(SettingsKey& key) {
  if (!key.store) return true;
  key.store->endGroup();
  key.store->sync();
  const bool written = key.store->status() == QSettings::NoError;
  key.store.reset();
  return written;
}

}  // namespace drav

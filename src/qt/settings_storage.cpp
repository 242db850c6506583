// The settings storage on QSettings: the native store of the current user (a file under the
// XDG configuration directory on Linux, the registry on Windows), group "config".
#include "qt/settings_storage.h"

#include <QFile>
#include <QSettings>
#include <QString>
#include <QVariant>

#include "core/files.h"

namespace drav {

namespace {

constexpr const char* Organisation = "Holmvik";
constexpr const char* Application = "NNTPserver";
constexpr const char* Group = "config";

QString KeyName(const std::string& name) { return QString::fromLocal8Bit(name); }

// QSettings' file format takes an unquoted ";" for the start of a comment and an unquoted ","
// for a list, so a mask list written into the file by hand ("10.*;192.168.*") would arrive
// cut short, and the next write-back would drop the rest. Such values are taken from the
// file as they stand; a writable key hands them back to QSettings, which writes them quoted
// from then on, a read-only one keeps them beside it.
void TakeHandWrittenValues(SettingsKey& key) {
  QFile file(key.store->fileName());
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  bool inGroup = false;
  while (!file.atEnd()) {
    const QString line = QString::fromLocal8Bit(file.readLine()).trimmed();
    if (line.startsWith('[')) {
      inGroup = line == QStringLiteral("[") + Group + ']';
      continue;
    }
    const qsizetype equals = line.indexOf('=');
    if (!inGroup || equals <= 0 || line.startsWith(';') || line.startsWith('#')) continue;
    const QString value = line.mid(equals + 1).trimmed();
    if (value.startsWith('"') || (!value.contains(';') && !value.contains(','))) continue;
    const QString name = line.left(equals).trimmed();
    if (key.readOnly) {
      key.handWritten[name.toLocal8Bit().toStdString()] = value.toLocal8Bit().toStdString();
    } else {
      key.store->setValue(name, value);
    }
  }
}

bool Writable(const SettingsKey& key) { return key.store && !key.namedFileMissing && !key.readOnly; }

}  // namespace

SettingsKey::SettingsKey() = default;
SettingsKey::~SettingsKey() = default;

bool OpenSettingsKey(SettingsKey& key, const SettingsLocation& location) {
  key.namedFileMissing = !location.file.empty() && !FileExists(location.file);
  key.readOnly = location.readOnly;
  key.handWritten.clear();
  key.store = !location.file.empty()
                  ? std::make_unique<QSettings>(QString::fromLocal8Bit(location.file), QSettings::IniFormat)
                  : std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                Organisation, Application);
  key.store->beginGroup(Group);
  if (key.store->status() != QSettings::NoError) return false;
  TakeHandWrittenValues(key);
  return true;
}

std::string SettingsStoreFile(const SettingsKey& key) {
  return key.store ? key.store->fileName().toLocal8Bit().toStdString() : std::string();
}

std::string SettingsStoreProblem(const SettingsKey& key) {
  if (!key.store) return {};
  const std::string file = SettingsStoreFile(key);
  if (key.store->status() == QSettings::NoError && !key.namedFileMissing) return {};
  std::string reason = UnreadableReason(file);
  if (reason.empty()) reason = "not in the settings file format";
  return "cannot read settings store " + file + ": " + reason;
}

std::string ReadSettingString(SettingsKey& key, const std::string& name) {
  if (!key.store) return {};
  const auto handWritten = key.handWritten.find(name);
  if (handWritten != key.handWritten.end()) return handWritten->second;
  return key.store->value(KeyName(name)).toString().toLocal8Bit().toStdString();
}

bool ReadSettingInt(SettingsKey& key, const std::string& name, int& value) {
  if (!key.store) return false;
  if (!SettingExists(key, name)) return false;
  bool isInteger = false;
  const int number = QString::fromLocal8Bit(ReadSettingString(key, name)).toInt(&isInteger);
  if (!isInteger) return false;
  value = number;
  return true;
}

bool ReadSettingBool(SettingsKey& key, const std::string& name, bool& value) {
  int number = 0;
  if (!ReadSettingInt(key, name, number) || (number != 0 && number != 1)) return false;
  value = number == 1;
  return true;
}

bool SettingExists(SettingsKey& key, const std::string& name) {
  return key.store && (key.handWritten.count(name) != 0 || key.store->contains(KeyName(name)));
}

void WriteSettingString(SettingsKey& key, const std::string& name, const std::string& value) {
  if (Writable(key)) key.store->setValue(KeyName(name), QString::fromLocal8Bit(value));
}

void WriteSettingInt(SettingsKey& key, const std::string& name, int value) {
  if (Writable(key)) key.store->setValue(KeyName(name), value);
}

void WriteSettingBool(SettingsKey& key, const std::string& name, bool value) {
  if (Writable(key)) key.store->setValue(KeyName(name), value ? 1 : 0);
}

bool CloseSettingsKey(SettingsKey& key) {
  if (!key.store) return true;
  key.store->endGroup();
  if (key.readOnly) {
    key.store.reset();
    return true;
  }
  key.store->sync();
  const bool written = key.store->status() == QSettings::NoError;
  key.store.reset();
  return written;
}

}  // namespace drav

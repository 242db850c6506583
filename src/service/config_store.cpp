// The configuration store: the twelve settings loaded from the settings storage, with the
// defaults of missing values written back and the directories normalised in memory.
#include "service/config_store.h"

#include <string>

#include "qt/settings_storage.h"
#include "core/files.h"
#include "core/settings.h"
#include "core/text_fields.h"

namespace drav {

namespace {

// Reads a text setting; an empty one takes the default, which is written back.
std::string ReadOrDefault(SettingsKey& key, const char* name, const std::string& fallback) {
  std::string value = ReadSettingString(key, name);
  if (value.empty()) {
    value = fallback;
    WriteSettingString(key, name, value);
  }
  return value;
}

// Reads a text setting that may be stored empty; only a missing one takes the default.
std::string ReadOrDefaultWhenAbsent(SettingsKey& key, const char* name,
                                    const std::string& fallback) {
  if (SettingExists(key, name)) return ReadSettingString(key, name);
  WriteSettingString(key, name, fallback);
  return fallback;
}

std::string AbsoluteDirectory(const std::string& path) {
  return WithTrailingSeparator(ExpandFullPath(path));
}

}  // namespace

LoadedSettings LoadSettings(const SettingsLocation& location) {
  SettingsKey key;
  OpenSettingsKey(key, location);
  const std::string problem = SettingsStoreProblem(key);
  SettingsRecord loaded;

  if (!ReadSettingBool(key, "UseFQDN", loaded.UseFQDN)) {
    loaded.UseFQDN = true;
    WriteSettingBool(key, "UseFQDN", true);
  }

  const std::string encoding = UpperAscii(ReadOrDefault(key, "Encoding", "KOI"));
  loaded.Encoding = encoding == "WIN" ? ArticleEncoding::Win1251 : ArticleEncoding::Koi8R;

  loaded.AreasBbsPath = ReadOrDefault(key, "AreasBbsPath", ExpandFullPath("areas.bbs"));
  loaded.WorkPath = AbsoluteDirectory(
      ReadOrDefault(key, "WorkPath", ExpandFullPath(std::string(".") + PathSeparator)));
  loaded.MailerInbound = AbsoluteDirectory(ReadOrDefault(key, "MailerInbound", loaded.WorkPath));
  loaded.Port = ReadOrDefault(key, "Port", "119");
  loaded.FidoAddress = ReadOrDefault(key, "FidoAddress", DefaultFtnAddress);
  loaded.PktAddress = ReadOrDefault(key, "PktAddress", loaded.FidoAddress);
  loaded.AllowAddrMask = ReadOrDefault(key, "AllowAddrMask", "*");
  loaded.DenyAddrMask = ReadOrDefaultWhenAbsent(key, "DenyAddrMask", "");
  loaded.PostAddrMask = ReadOrDefaultWhenAbsent(key, "PostAddrMask", "localhost");
  loaded.PostFlag = ExpandFullPath(ReadSettingString(key, "PostFlag"));

  CloseSettingsKey(key);
  return {loaded, problem};
}

void SaveSettings(const SettingsRecord& settings, const SettingsLocation& location) {
  SettingsKey key;
  OpenSettingsKey(key, location);
  WriteSettingBool(key, "UseFQDN", settings.UseFQDN);
  WriteSettingString(key, "Encoding",
                     settings.Encoding == ArticleEncoding::Koi8R ? "KOI" : "WIN");
  WriteSettingString(key, "AreasBbsPath", settings.AreasBbsPath);
  WriteSettingString(key, "WorkPath", settings.WorkPath);
  WriteSettingString(key, "MailerInbound", settings.MailerInbound);
  WriteSettingString(key, "Port", settings.Port);
  WriteSettingString(key, "FidoAddress", settings.FidoAddress);
  WriteSettingString(key, "PktAddress", settings.PktAddress);
  WriteSettingString(key, "AllowAddrMask", settings.AllowAddrMask);
  WriteSettingString(key, "DenyAddrMask", settings.DenyAddrMask);
  WriteSettingString(key, "PostAddrMask", settings.PostAddrMask);
  WriteSettingString(key, "PostFlag", settings.PostFlag);
  CloseSettingsKey(key);
}

}  // namespace drav

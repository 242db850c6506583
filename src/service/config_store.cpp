// The configuration store: the settings loaded from the settings storage, with the
// defaults of missing values written back and the directories normalised in memory.
#include "service/config_store.h"

#include <string>
#include <utility>
#include <vector>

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

// The stored names of the served charsets; a stored name other than these means KOI8-R.
ArticleEncoding EncodingNamed(const std::string& name) {
  const std::string upper = UpperAscii(name);
  if (upper == "WIN") return ArticleEncoding::Win1251;
  if (upper == "UTF8") return ArticleEncoding::Utf8;
  return ArticleEncoding::Koi8R;
}

const char* EncodingName(ArticleEncoding encoding) {
  switch (encoding) {
    case ArticleEncoding::Win1251:
      return "WIN";
    case ArticleEncoding::Utf8:
      return "UTF8";
    case ArticleEncoding::Koi8R:
      break;
  }
  return "KOI";
}

// The stored names of the group name forms; a stored name other than these means the tags.
GroupNameForm GroupNameFormNamed(const std::string& name) {
  return LowerAscii(name) == "lower" ? GroupNameForm::Lower : GroupNameForm::Tags;
}

const char* GroupNameFormName(GroupNameForm form) { return form == GroupNameForm::Lower ? "lower" : "tags"; }

// A number from lowest to highest; a value that is missing, no number or out of range takes
// the default, which is written back. A stored value of the last two kinds goes into unusable.
int ReadNumberInRange(SettingsKey& key, const char* name, int fallback, int lowest, int highest,
                      std::vector<UnusableValue>& unusable) {
  int number = fallback;
  if (!ReadSettingInt(key, name, number) || number < lowest || number > highest) {
    if (SettingExists(key, name)) {
      unusable.push_back({name, ReadSettingString(key, name),
                          "is not a number from " + std::to_string(lowest) + " to " + std::to_string(highest)});
    }
    number = fallback;
    WriteSettingInt(key, name, number);
  }
  return number;
}

}  // namespace

LoadedSettings LoadSettings(const SettingsLocation& location) {
  SettingsKey key;
  OpenSettingsKey(key, location);
  const std::string problem = SettingsStoreProblem(key);
  SettingsRecord loaded;
  std::vector<UnusableValue> numbers;

  if (!ReadSettingBool(key, "UseFQDN", loaded.UseFQDN)) {
    loaded.UseFQDN = true;
    WriteSettingBool(key, "UseFQDN", true);
  }

  loaded.Encoding = EncodingNamed(ReadOrDefault(key, "Encoding", "KOI"));

  loaded.AreasBbsPath = ReadOrDefault(key, "AreasBbsPath", ExpandFullPath("areas.bbs"));
  loaded.WorkPath = AbsoluteDirectory(
      ReadOrDefault(key, "WorkPath", ExpandFullPath(std::string(".") + PathSeparator)));
  loaded.MailerInbound = AbsoluteDirectory(ReadOrDefault(key, "MailerInbound", loaded.WorkPath));
  loaded.Port = ReadOrDefault(key, "Port", "119");
  // No address is made up: an unset FidoAddress stays empty, and the operator is told.
  loaded.FidoAddress = ReadOrDefault(key, "FidoAddress", "");
  loaded.PktAddress = ReadOrDefault(key, "PktAddress", loaded.FidoAddress);
  loaded.UucpGateAddress = ReadOrDefault(key, "UucpGateAddress", loaded.FidoAddress);
  loaded.AllowAddrMask = ReadOrDefault(key, "AllowAddrMask", "*");
  loaded.DenyAddrMask = ReadOrDefaultWhenAbsent(key, "DenyAddrMask", "");
  loaded.PostAddrMask = ReadOrDefaultWhenAbsent(key, "PostAddrMask", "localhost");
  loaded.PostFlag = ExpandFullPath(ReadSettingString(key, "PostFlag"));
  loaded.IdleTimeout = ReadNumberInRange(key, "IdleTimeout", DefaultIdleTimeout, 0, MaxIdleTimeout, numbers);
  loaded.FirstCommandTimeout =
      ReadNumberInRange(key, "FirstCommandTimeout", DefaultFirstCommandTimeout, 0, MaxIdleTimeout, numbers);
  loaded.ConnectionsPerAddress =
      ReadNumberInRange(key, "ConnectionsPerAddress", DefaultConnectionsPerAddress, 0, MaxSlots, numbers);
  loaded.Slots = ReadNumberInRange(key, "Slots", DefaultSlots, 1, MaxSlots, numbers);
  // The file names are made whole in memory only; an absent one means none and is not
  // created.
  loaded.UsersFile = ExpandFullPath(ReadSettingString(key, "UsersFile"));
  loaded.TlsCertificate = ExpandFullPath(ReadSettingString(key, "TlsCertificate"));
  loaded.TlsKey = ExpandFullPath(ReadSettingString(key, "TlsKey"));
  loaded.TlsPort = ReadOrDefaultWhenAbsent(key, "TlsPort", "563");
  if (!ReadSettingBool(key, "FtnQuotes", loaded.FtnQuotes)) {
    loaded.FtnQuotes = false;
    WriteSettingBool(key, "FtnQuotes", false);
  }
  loaded.AnonymousRead = ReadOrDefaultWhenAbsent(key, "AnonymousRead", "*");
  loaded.AnonymousPost = ReadOrDefaultWhenAbsent(key, "AnonymousPost", "*");
  loaded.PostsPerMinute =
      ReadNumberInRange(key, "PostsPerMinute", loaded.PostsPerMinute, 0, MaxPostsPerHour, numbers);
  loaded.PostsPerHour = ReadNumberInRange(key, "PostsPerHour", loaded.PostsPerHour, 0, MaxPostsPerHour, numbers);
  loaded.GroupNames = GroupNameFormNamed(ReadOrDefault(key, "GroupNames", "tags"));
  loaded.GroupPrefix = ReadOrDefaultWhenAbsent(key, "GroupPrefix", "");
  if (!ReadSettingBool(key, "LosslessArticles", loaded.LosslessArticles)) {
    loaded.LosslessArticles = true;
    WriteSettingBool(key, "LosslessArticles", true);
  }
  if (!ReadSettingBool(key, "Flowed", loaded.Flowed)) {
    loaded.Flowed = false;
    WriteSettingBool(key, "Flowed", false);
  }
  loaded.NetmailArea = ReadOrDefaultWhenAbsent(key, "NetmailArea", "");
  loaded.NetmailGroup = ReadOrDefault(key, "NetmailGroup", "NETMAIL");
  loaded.FeedTo = ReadOrDefaultWhenAbsent(key, "FeedTo", "");
  loaded.FeedScanSeconds =
      ReadNumberInRange(key, "FeedScanSeconds", DefaultFeedScanSeconds, 1, MaxFeedScanSeconds, numbers);

  loaded.FeedPeers = ReadOrDefaultWhenAbsent(key, "FeedPeers", "");
  loaded.FeedHistoryDays =
      ReadNumberInRange(key, "FeedHistoryDays", DefaultFeedHistoryDays, 1, MaxFeedHistoryDays, numbers);

  const std::string file = SettingsStoreFile(key);
  CloseSettingsKey(key);
  return {loaded, problem, file, std::move(numbers)};
}

void SaveSettings(const SettingsRecord& settings, const SettingsLocation& location) {
  SettingsKey key;
  OpenSettingsKey(key, location);
  WriteSettingBool(key, "UseFQDN", settings.UseFQDN);
  WriteSettingString(key, "Encoding", EncodingName(settings.Encoding));
  WriteSettingString(key, "AreasBbsPath", settings.AreasBbsPath);
  WriteSettingString(key, "WorkPath", settings.WorkPath);
  WriteSettingString(key, "MailerInbound", settings.MailerInbound);
  WriteSettingString(key, "Port", settings.Port);
  WriteSettingString(key, "FidoAddress", settings.FidoAddress);
  WriteSettingString(key, "PktAddress", settings.PktAddress);
  WriteSettingString(key, "UucpGateAddress", settings.UucpGateAddress);
  WriteSettingString(key, "AllowAddrMask", settings.AllowAddrMask);
  WriteSettingString(key, "DenyAddrMask", settings.DenyAddrMask);
  WriteSettingString(key, "PostAddrMask", settings.PostAddrMask);
  WriteSettingString(key, "PostFlag", settings.PostFlag);
  WriteSettingInt(key, "IdleTimeout", settings.IdleTimeout);
  WriteSettingString(key, "UsersFile", settings.UsersFile);
  WriteSettingString(key, "TlsCertificate", settings.TlsCertificate);
  WriteSettingString(key, "TlsKey", settings.TlsKey);
  WriteSettingString(key, "TlsPort", settings.TlsPort);
  WriteSettingInt(key, "FirstCommandTimeout", settings.FirstCommandTimeout);
  WriteSettingInt(key, "ConnectionsPerAddress", settings.ConnectionsPerAddress);
  WriteSettingInt(key, "Slots", settings.Slots);
  WriteSettingBool(key, "FtnQuotes", settings.FtnQuotes);
  WriteSettingString(key, "AnonymousRead", settings.AnonymousRead);
  WriteSettingString(key, "AnonymousPost", settings.AnonymousPost);
  WriteSettingInt(key, "PostsPerMinute", settings.PostsPerMinute);
  WriteSettingInt(key, "PostsPerHour", settings.PostsPerHour);
  WriteSettingString(key, "GroupNames", GroupNameFormName(settings.GroupNames));
  WriteSettingString(key, "GroupPrefix", settings.GroupPrefix);
  WriteSettingBool(key, "LosslessArticles", settings.LosslessArticles);
  WriteSettingBool(key, "Flowed", settings.Flowed);
  WriteSettingString(key, "NetmailArea", settings.NetmailArea);
  WriteSettingString(key, "NetmailGroup", settings.NetmailGroup);
  WriteSettingString(key, "FeedPeers", settings.FeedPeers);
  WriteSettingInt(key, "FeedHistoryDays", settings.FeedHistoryDays);
  WriteSettingString(key, "FeedTo", settings.FeedTo);
  WriteSettingInt(key, "FeedScanSeconds", settings.FeedScanSeconds);
  CloseSettingsKey(key);
}

}  // namespace drav

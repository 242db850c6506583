// Tests of the configuration store over the real settings file: defaults written back on a
// fresh store, an older store's values kept, the encoding choice, the idle time-out and the
// TLS port, path normalisation in memory only, and the save.
#include <gtest/gtest.h>

#include <QSettings>
#include <QVariant>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "service/config_store.h"
#include "core/settings.h"

namespace drav {
namespace {

namespace fs = std::filesystem;

fs::path TestRoot;  // set by main before anything touches the settings

fs::path SettingsFile() { return TestRoot / "config" / "Holmvik" / "NNTPserver.conf"; }

// The values of the [config] group as the file holds them.
std::map<std::string, std::string> StoredValues() {
  std::map<std::string, std::string> values;
  std::ifstream in(SettingsFile());
  bool inGroup = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.front() == '[') {
      inGroup = line == "[config]";
    } else if (inGroup && line.find('=') != std::string::npos) {
      values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
  }
  return values;
}

// One stored value; nullopt when the file has no such line.
std::optional<std::string> Stored(const std::string& name) {
  const auto values = StoredValues();
  const auto found = values.find(name);
  if (found == values.end()) return std::nullopt;
  return found->second;
}

class ConfigStore : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = TestRoot / "cwd" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(cwd_);
    fs::current_path(cwd_);
    cwdText_ = fs::current_path().string();
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Holmvik", "NNTPserver");
    store.clear();
    store.sync();
  }

  // Stores the given values as another program run (or the operator) left them.
  static void Seed(const std::map<std::string, QVariant>& values) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Holmvik", "NNTPserver");
    store.beginGroup("config");
    for (const auto& [name, value] : values) store.setValue(QString::fromStdString(name), value);
    store.endGroup();
    store.sync();
  }

  fs::path cwd_;
  std::string cwdText_;
};

TEST_F(ConfigStore, FreshStoreGetsEveryDefaultWrittenBack) {
  const SettingsRecord loaded = LoadSettings().settings;
  EXPECT_TRUE(loaded.UseFQDN);
  EXPECT_EQ(loaded.Encoding, ArticleEncoding::Koi8R);
  EXPECT_EQ(loaded.AreasBbsPath, cwdText_ + "/areas.bbs");
  EXPECT_EQ(loaded.WorkPath, cwdText_ + "/");
  EXPECT_EQ(loaded.MailerInbound, cwdText_ + "/");
  EXPECT_EQ(loaded.Port, "119");
  EXPECT_EQ(loaded.FidoAddress, "");  // no address is made up
  EXPECT_EQ(loaded.PktAddress, "");
  EXPECT_EQ(loaded.UucpGateAddress, "");
  EXPECT_EQ(loaded.AllowAddrMask, "*");
  EXPECT_EQ(loaded.DenyAddrMask, "");
  EXPECT_EQ(loaded.PostAddrMask, "localhost");
  EXPECT_EQ(loaded.PostFlag, "");
  EXPECT_EQ(loaded.IdleTimeout, 600);
  EXPECT_EQ(loaded.UsersFile, "");
  EXPECT_EQ(loaded.TlsCertificate, "");
  EXPECT_EQ(loaded.TlsKey, "");
  EXPECT_EQ(loaded.TlsPort, "563");
  EXPECT_TRUE(loaded.LosslessArticles);
  EXPECT_FALSE(loaded.Flowed);

  const std::map<std::string, std::string> expected = {
      {"UseFQDN", "1"},
      {"Encoding", "KOI"},
      {"AreasBbsPath", cwdText_ + "/areas.bbs"},
      {"WorkPath", cwdText_ + "/"},
      {"MailerInbound", cwdText_ + "/"},
      {"Port", "119"},
      {"FidoAddress", ""},
      {"PktAddress", ""},
      {"UucpGateAddress", ""},
      {"AllowAddrMask", "*"},
      {"DenyAddrMask", ""},
      {"PostAddrMask", "localhost"},
      {"IdleTimeout", "600"},
      {"TlsPort", "563"},
      {"FirstCommandTimeout", "30"},
      {"ConnectionsPerAddress", "4"},
      {"Slots", "8"},
      {"FtnQuotes", "0"},
      {"AnonymousRead", "*"},
      {"AnonymousPost", "*"},
      {"PostsPerMinute", "10"},
      {"PostsPerHour", "60"},
      {"GroupNames", "tags"},
      {"GroupPrefix", ""},
      {"LosslessArticles", "1"},
      {"Flowed", "0"},
      {"NetmailArea", ""},
      {"NetmailGroup", "NETMAIL"},
      {"FeedPeers", ""},
      {"FeedHistoryDays", "14"},
      {"FeedTo", ""},
      {"FeedScanSeconds", "10"},
  };
  EXPECT_EQ(loaded.FeedTo, "");
  EXPECT_EQ(loaded.FeedScanSeconds, 10);
  EXPECT_EQ(loaded.GroupNames, GroupNameForm::Tags);
  EXPECT_EQ(loaded.GroupPrefix, "");
  EXPECT_EQ(StoredValues(), expected);  // PostFlag, UsersFile and the TLS files are not created
}

// A store that an earlier version wrote, with none of the later settings: every value it
// holds means what it meant, the later ones take their defaults.
TEST_F(ConfigStore, AnOlderStoreKeepsItsValuesAndGainsTheLaterDefaults) {
  const std::map<std::string, QVariant> older = {
      {"UseFQDN", 0},
      {"Encoding", "WIN"},
      {"AreasBbsPath", "/etc/drav/areas.bbs"},
      {"WorkPath", "/srv/drav/"},
      {"MailerInbound", "/srv/drav/in/"},
      {"Port", "1119"},
      {"FidoAddress", "2:5020/1.2"},
      {"PktAddress", "2:5020/1.3"},
      {"AllowAddrMask", "127.*;10.*"},
      {"DenyAddrMask", "10.6.*"},
      {"PostAddrMask", ""},
      {"PostFlag", "/srv/drav/posted.flg"},
  };
  Seed(older);
  const SettingsRecord loaded = LoadSettings().settings;
  EXPECT_FALSE(loaded.UseFQDN);
  EXPECT_EQ(loaded.Encoding, ArticleEncoding::Win1251);
  EXPECT_EQ(loaded.Port, "1119");
  EXPECT_EQ(loaded.AllowAddrMask, "127.*;10.*");
  EXPECT_EQ(loaded.PostAddrMask, "");
  EXPECT_EQ(loaded.IdleTimeout, 600);
  EXPECT_EQ(loaded.UsersFile, "");
  EXPECT_EQ(loaded.TlsCertificate, "");
  EXPECT_EQ(loaded.TlsKey, "");
  EXPECT_EQ(loaded.TlsPort, "563");
  QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Holmvik", "NNTPserver");
  store.beginGroup("config");
  for (const auto& [name, value] : older) {
    EXPECT_EQ(store.value(QString::fromStdString(name)).toString(), value.toString()) << name;
  }
}

TEST_F(ConfigStore, EncodingChoice) {
  const struct {
    const char* stored;
    ArticleEncoding selected;
  } cases[] = {
      {"WIN", ArticleEncoding::Win1251}, {"win", ArticleEncoding::Win1251},
      {"Win", ArticleEncoding::Win1251}, {"KOI", ArticleEncoding::Koi8R},
      {"koi8-r", ArticleEncoding::Koi8R}, {"WIN1251", ArticleEncoding::Koi8R},
      {"UTF8", ArticleEncoding::Utf8},    {"utf8", ArticleEncoding::Utf8},
      {"UTF-8", ArticleEncoding::Koi8R},
  };
  for (const auto& c : cases) {
    Seed({{"Encoding", c.stored}});
    const SettingsRecord loaded = LoadSettings().settings;
    EXPECT_EQ(loaded.Encoding, c.selected) << c.stored;
    EXPECT_EQ(Stored("Encoding"), c.stored);
  }
}

// The form of the served group names: "lower" in any case, anything else the tags; the
// prefix as stored, also empty.
TEST_F(ConfigStore, GroupNameChoice) {
  const struct {
    const char* names;
    const char* prefix;
    GroupNameForm form;
  } cases[] = {
      {"lower", "fido.", GroupNameForm::Lower}, {"LOWER", "", GroupNameForm::Lower},
      {"tags", "fido.", GroupNameForm::Tags},   {"lowercase", "x.y.", GroupNameForm::Tags},
      {"", "", GroupNameForm::Tags},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    Seed({{"GroupNames", c.names}, {"GroupPrefix", c.prefix}});
    const SettingsRecord loaded = LoadSettings().settings;
    EXPECT_EQ(loaded.GroupNames, c.form);
    EXPECT_EQ(loaded.GroupPrefix, c.prefix);
    EXPECT_EQ(Stored("GroupNames"), *c.names == '\0' ? "tags" : c.names);
    EXPECT_EQ(Stored("GroupPrefix"), c.prefix);
  }
}

TEST_F(ConfigStore, UseFqdnReadsOnlyIntegersZeroOrOne) {
  const struct {
    QVariant stored;
    bool value;
    const char* writtenBack;
  } cases[] = {
      {0, false, "0"}, {1, true, "1"}, {"0", false, "0"}, {2, true, "1"},
      {"yes", true, "1"}, {"false", true, "1"}, {"", true, "1"},
  };
  for (const auto& c : cases) {
    Seed({{"UseFQDN", c.stored}});
    const SettingsRecord loaded = LoadSettings().settings;
    EXPECT_EQ(loaded.UseFQDN, c.value) << c.stored.toString().toStdString();
    EXPECT_EQ(Stored("UseFQDN"), c.writtenBack) << c.stored.toString().toStdString();
  }
}

TEST_F(ConfigStore, IdleTimeoutTakesSecondsUpToTheLongestTimer) {
  const struct {
    QVariant stored;
    int seconds;
    const char* writtenBack;
  } cases[] = {
      {0, 0, "0"},
      {"30", 30, "30"},
      {2147483, 2147483, "2147483"},
      {2147484, 600, "600"},
      {"99999999999", 600, "600"},
      {-1, 600, "600"},
      {"10m", 600, "600"},
      {"", 600, "600"},
  };
  for (const auto& c : cases) {
    Seed({{"IdleTimeout", c.stored}});
    const SettingsRecord loaded = LoadSettings().settings;
    EXPECT_EQ(loaded.IdleTimeout, c.seconds) << c.stored.toString().toStdString();
    EXPECT_EQ(Stored("IdleTimeout"), c.writtenBack) << c.stored.toString().toStdString();
  }
}

// The limits on connections: each number in its range is taken; anything else takes the
// default, which is written back.
TEST_F(ConfigStore, ConnectionLimitsTakeNumbersInTheirRanges) {
  const struct {
    const char* name;
    QVariant stored;
    int value;
    const char* writtenBack;
  } cases[] = {
      {"Slots", 1, 1, "1"},
      {"Slots", "256", 256, "256"},
      {"Slots", 1024, 1024, "1024"},
      {"Slots", 1025, 8, "8"},
      {"Slots", 0, 8, "8"},
      {"Slots", "many", 8, "8"},
      {"ConnectionsPerAddress", 0, 0, "0"},
      {"ConnectionsPerAddress", 16, 16, "16"},
      {"ConnectionsPerAddress", -1, 4, "4"},
      {"ConnectionsPerAddress", "", 4, "4"},
      {"FirstCommandTimeout", 0, 0, "0"},
      {"FirstCommandTimeout", "5", 5, "5"},
      {"FirstCommandTimeout", 2147484, 30, "30"},
      {"FirstCommandTimeout", "1s", 30, "30"},
  };
  for (const auto& c : cases) {
    Seed({{c.name, c.stored}});
    const SettingsRecord loaded = LoadSettings().settings;
    const std::string name = c.name;
    const int value = name == "Slots" ? loaded.Slots
                      : name == "ConnectionsPerAddress" ? loaded.ConnectionsPerAddress
                                                        : loaded.FirstCommandTimeout;
    EXPECT_EQ(value, c.value) << c.name << "=" << c.stored.toString().toStdString();
    EXPECT_EQ(Stored(c.name), c.writtenBack) << c.name << "=" << c.stored.toString().toStdString();
  }
}

// An empty TLS port stays empty (no TLS listener); only a missing one takes 563.
TEST_F(ConfigStore, TlsPortMayBeStoredEmpty) {
  Seed({{"TlsPort", ""}});
  EXPECT_EQ(LoadSettings().settings.TlsPort, "");
  EXPECT_EQ(Stored("TlsPort"), "");
  Seed({{"TlsPort", "8563"}});
  EXPECT_EQ(LoadSettings().settings.TlsPort, "8563");
}

TEST_F(ConfigStore, PathsAreNormalisedInMemoryOnly) {
  Seed({{"WorkPath", "/var/spool/drav"},
        {"MailerInbound", "inbound"},
        {"AreasBbsPath", "conf/areas.bbs"},
        {"PostFlag", "flags/../posted.flg"},
        {"UsersFile", "users"},
        {"TlsCertificate", "tls/../cert.pem"},
        {"TlsKey", "/etc/drav/key.pem"}});
  const SettingsRecord loaded = LoadSettings().settings;
  EXPECT_EQ(loaded.WorkPath, "/var/spool/drav/");
  EXPECT_EQ(loaded.MailerInbound, cwdText_ + "/inbound/");
  EXPECT_EQ(loaded.AreasBbsPath, "conf/areas.bbs");
  EXPECT_EQ(loaded.PostFlag, cwdText_ + "/posted.flg");
  EXPECT_EQ(Stored("WorkPath"), "/var/spool/drav");
  EXPECT_EQ(Stored("MailerInbound"), "inbound");
  EXPECT_EQ(Stored("AreasBbsPath"), "conf/areas.bbs");
  EXPECT_EQ(Stored("PostFlag"), "flags/../posted.flg");
  EXPECT_EQ(loaded.UsersFile, cwdText_ + "/users");
  EXPECT_EQ(loaded.TlsCertificate, cwdText_ + "/cert.pem");
  EXPECT_EQ(loaded.TlsKey, "/etc/drav/key.pem");
  EXPECT_EQ(Stored("UsersFile"), "users");
  EXPECT_EQ(Stored("TlsCertificate"), "tls/../cert.pem");
}

TEST_F(ConfigStore, MailerInboundDefaultsToTheNormalisedWorkPath) {
  Seed({{"WorkPath", "work"}});
  const SettingsRecord loaded = LoadSettings().settings;
  EXPECT_EQ(loaded.WorkPath, cwdText_ + "/work/");
  EXPECT_EQ(loaded.MailerInbound, cwdText_ + "/work/");
  EXPECT_EQ(Stored("WorkPath"), "work");
  EXPECT_EQ(Stored("MailerInbound"), cwdText_ + "/work/");
}

TEST_F(ConfigStore, EmptyAllowListBecomesStarWhileEmptyDenyAndPostListsStay) {
  Seed({{"AllowAddrMask", ""}, {"DenyAddrMask", ""}, {"PostAddrMask", ""}});
  const SettingsRecord loaded = LoadSettings().settings;
  EXPECT_EQ(loaded.AllowAddrMask, "*");
  EXPECT_EQ(loaded.DenyAddrMask, "");
  EXPECT_EQ(loaded.PostAddrMask, "");
  EXPECT_EQ(Stored("AllowAddrMask"), "*");
  EXPECT_EQ(Stored("DenyAddrMask"), "");
  EXPECT_EQ(Stored("PostAddrMask"), "");
}

TEST_F(ConfigStore, PktAddressFollowsTheStoredFidoAddress) {
  Seed({{"FidoAddress", "2:5020/1234.5"}, {"Port", "1119"}});
  const SettingsRecord loaded = LoadSettings().settings;
  EXPECT_EQ(loaded.FidoAddress, "2:5020/1234.5");
  EXPECT_EQ(loaded.PktAddress, "2:5020/1234.5");
  EXPECT_EQ(loaded.UucpGateAddress, "2:5020/1234.5");
  EXPECT_EQ(loaded.Port, "1119");
  EXPECT_EQ(Stored("PktAddress"), "2:5020/1234.5");
  EXPECT_EQ(Stored("UucpGateAddress"), "2:5020/1234.5");
}

// The service reads a store it may not write, again and again (each reload): nothing is
// written back, the operator's comment and order stay, and a mask list written by hand is
// read whole.
TEST_F(ConfigStore, AReadOnlyLoadWritesNothingAndReadsTheFileAsWritten) {
  const fs::path file = TestRoot / ("readonly-" + std::to_string(::getpid()) + ".conf");
  const std::string text =
      "; the node's settings\n[config]\nPort=1119\nFidoAddress=2:5020/1.2\nAllowAddrMask=127.*;10.*\n"
      "WorkPath=work\nEncoding=win\nIdleTimeout=30\n";
  std::ofstream(file) << text;
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const SettingsLocation location{file.string(), true};
  for (int load = 0; load < 3; ++load) {
    SCOPED_TRACE(load);
    const LoadedSettings loaded = LoadSettings(location);
    EXPECT_EQ(loaded.problem, "");
    EXPECT_EQ(loaded.file, file.string());
    EXPECT_EQ(loaded.settings.Port, "1119");
    EXPECT_EQ(loaded.settings.AllowAddrMask, "127.*;10.*");
    EXPECT_EQ(loaded.settings.Encoding, ArticleEncoding::Win1251);
    EXPECT_EQ(loaded.settings.IdleTimeout, 30);
    EXPECT_EQ(loaded.settings.WorkPath, cwdText_ + "/work/");
    EXPECT_EQ(loaded.settings.PktAddress, "2:5020/1.2");
    EXPECT_EQ(loaded.settings.UucpGateAddress, "2:5020/1.2");
    EXPECT_EQ(loaded.settings.AreasBbsPath, cwdText_ + "/areas.bbs");
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
  }
  // The default store is not made by a read-only load either.
  EXPECT_EQ(LoadSettings(SettingsLocation{"", true}).problem, "");
  EXPECT_FALSE(fs::exists(SettingsFile()));
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
  fs::remove(file);
}

TEST_F(ConfigStore, SaveWritesMemoryAndLoadReadsItBack) {
  SettingsRecord changed = LoadSettings().settings;
  changed.UseFQDN = false;
  changed.Encoding = ArticleEncoding::Win1251;
  changed.AreasBbsPath = "/etc/drav/areas.bbs";
  changed.WorkPath = "/srv/drav/";
  changed.MailerInbound = "/srv/drav/in/";
  changed.Port = "nntp";
  changed.FidoAddress = "2:5020/1.2";
  changed.PktAddress = "2:5020/1.3";
  changed.AllowAddrMask = "127.0.0.*;localhost";
  changed.DenyAddrMask = "10.*";
  changed.PostAddrMask = "";
  changed.PostFlag = "/srv/drav/posted.flg";
  changed.IdleTimeout = 0;
  changed.UsersFile = "/etc/drav/users";
  changed.TlsCertificate = "/etc/drav/cert.pem";
  changed.TlsKey = "/etc/drav/key.pem";
  changed.TlsPort = "";
  changed.FirstCommandTimeout = 0;
  changed.ConnectionsPerAddress = 0;
  changed.Slots = 1024;
  changed.GroupNames = GroupNameForm::Lower;
  changed.GroupPrefix = "fido.";
  changed.LosslessArticles = false;
  changed.Flowed = true;
  changed.FeedTo = "news.example.org:119 user=gate password=/etc/drav/feed.pass; [::1]:1119";
  changed.FeedScanSeconds = 30;
  SaveSettings(changed);
  EXPECT_EQ(Stored("GroupNames"), "lower");
  EXPECT_EQ(Stored("GroupPrefix"), "fido.");

  EXPECT_EQ(Stored("UseFQDN"), "0");
  EXPECT_EQ(Stored("Encoding"), "WIN");
  EXPECT_EQ(Stored("Port"), "nntp");
  EXPECT_EQ(Stored("PostFlag"), "/srv/drav/posted.flg");
  EXPECT_EQ(Stored("PostAddrMask"), "");
  EXPECT_EQ(Stored("IdleTimeout"), "0");
  EXPECT_EQ(Stored("TlsPort"), "");
  EXPECT_EQ(Stored("LosslessArticles"), "0");
  EXPECT_EQ(Stored("Flowed"), "1");

  const SettingsRecord loaded = LoadSettings().settings;
  EXPECT_FALSE(loaded.UseFQDN);
  EXPECT_EQ(loaded.Encoding, ArticleEncoding::Win1251);
  EXPECT_EQ(loaded.AreasBbsPath, changed.AreasBbsPath);
  EXPECT_EQ(loaded.WorkPath, changed.WorkPath);
  EXPECT_EQ(loaded.MailerInbound, changed.MailerInbound);
  EXPECT_EQ(loaded.Port, changed.Port);
  EXPECT_EQ(loaded.FidoAddress, changed.FidoAddress);
  EXPECT_EQ(loaded.PktAddress, changed.PktAddress);
  EXPECT_EQ(loaded.AllowAddrMask, changed.AllowAddrMask);
  EXPECT_EQ(loaded.DenyAddrMask, changed.DenyAddrMask);
  EXPECT_EQ(loaded.PostAddrMask, "");
  EXPECT_EQ(loaded.PostFlag, changed.PostFlag);
  EXPECT_EQ(loaded.IdleTimeout, 0);
  EXPECT_EQ(loaded.UsersFile, changed.UsersFile);
  EXPECT_EQ(loaded.TlsCertificate, changed.TlsCertificate);
  EXPECT_EQ(loaded.TlsKey, changed.TlsKey);
  EXPECT_EQ(loaded.GroupNames, GroupNameForm::Lower);
  EXPECT_EQ(loaded.GroupPrefix, "fido.");
  EXPECT_EQ(loaded.TlsPort, "");
  EXPECT_EQ(loaded.FirstCommandTimeout, 0);
  EXPECT_EQ(loaded.ConnectionsPerAddress, 0);
  EXPECT_EQ(loaded.Slots, 1024);
  EXPECT_FALSE(loaded.LosslessArticles);
  EXPECT_TRUE(loaded.Flowed);
  EXPECT_EQ(loaded.FeedTo, changed.FeedTo);
  EXPECT_EQ(loaded.FeedScanSeconds, 30);

  changed.Encoding = ArticleEncoding::Utf8;
  SaveSettings(changed);
  EXPECT_EQ(Stored("Encoding"), "UTF8");
  EXPECT_EQ(LoadSettings().settings.Encoding, ArticleEncoding::Utf8);
}

}  // namespace
}  // namespace drav

int main(int argc, char** argv) {
  char pattern[] = "/tmp/drav_config_test_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  drav::TestRoot = std::filesystem::canonical(pattern);
  ::setenv("XDG_CONFIG_HOME", (drav::TestRoot / "config").c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(drav::TestRoot);
  return result;
}

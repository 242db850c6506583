// Tests of the users file loader on real files: the file's mode and lines against the users
// and log lines it gives, and the news service reading it at load and when the settings name
// another file. No line ever holds a hash.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "service/news_service.h"
#include "service/users_file.h"

namespace drav {
namespace {

namespace fs = std::filesystem;

const std::string Hash = "$y$j9T$rsOcCgxWbTHz3Y6AFqOc21$sYMiTP4DImMt922CXXu02M4US9nE9IKJiuQe4qZDdK7";

class UsersFileLoad : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  std::string Path(const char* name) const { return (fs::path(dir_.path().toStdString()) / name).string(); }

  std::string Write(const char* name, const std::string& text, fs::perms mode) const {
    const std::string path = Path(name);
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, mode);
    return path;
  }

  QTemporaryDir dir_;
};

std::vector<std::string> Names(const std::vector<UserEntry>& users) {
  std::vector<std::string> names;
  for (const UserEntry& user : users) names.push_back(user.name);
  return names;
}

TEST_F(UsersFileLoad, ModesAndLinesGiveUsersAndWarnings) {
  using fs::perms;
  const struct {
    const char* name;
    perms mode;
    const char* modeText;  // the mode a warning names, or nullptr for none
  } cases[] = {
      {"owner-rw", perms::owner_read | perms::owner_write, nullptr},
      {"owner-r", perms::owner_read, nullptr},
      {"group-r", perms::owner_read | perms::owner_write | perms::group_read, "0640"},
      {"others-r", perms::owner_read | perms::owner_write | perms::others_read, "0604"},
      {"all-r", perms::owner_read | perms::owner_write | perms::group_read | perms::others_read, "0644"},
      {"group-w-only", perms::owner_read | perms::owner_write | perms::group_write, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.name, "# users\nalice:" + Hash + "\nbob:" + Hash + "\n", c.mode);
    const LoadedUsers loaded = LoadUsersFile(path);
    EXPECT_EQ(Names(loaded.users), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_EQ(loaded.problem, "");
    if (c.modeText == nullptr) {
      EXPECT_TRUE(loaded.warnings.empty());
    } else {
      EXPECT_EQ(loaded.warnings, (std::vector<std::string>{"users file " + path +
                                                           " can be read by others than its owner (mode " +
                                                           c.modeText + ")"}));
    }
  }
}

TEST_F(UsersFileLoad, BadLinesAreNamedByNumberOnly) {
  const std::string secret = "hunter2";
  const std::string path = Write("users", "alice:" + Hash + "\nbob " + secret + "\ncarol:" + secret +
                                              "\nalice:" + Hash + "\n",
                                 fs::perms::owner_read | fs::perms::owner_write);
  const LoadedUsers loaded = LoadUsersFile(path);
  EXPECT_EQ(Names(loaded.users), std::vector<std::string>{"alice"});
  const std::vector<std::string> expected = {
      "users file " + path + " line 2: no \":\" between name and hash",
      "users file " + path + " line 3: hash not in yescrypt ($y$) or SHA-512 ($6$) form",
      "users file " + path + " line 4: name given before on line 1",
  };
  EXPECT_EQ(loaded.warnings, expected);
  for (const std::string& line : loaded.warnings) {
    EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_EQ(line.find("$y$j9T"), std::string::npos) << line;
  }
}

TEST_F(UsersFileLoad, AFileThatCannotBeReadIsAProblem) {
  EXPECT_EQ(LoadUsersFile(Path("missing")).problem,
            "cannot read users file " + Path("missing") + ": No such file or directory");
  fs::create_directory(Path("folder"));
  EXPECT_EQ(LoadUsersFile(Path("folder")).problem, "cannot read users file " + Path("folder") + ": Is a directory");
  const LoadedUsers none = LoadUsersFile("");
  EXPECT_TRUE(none.users.empty());
  EXPECT_EQ(none.problem, "");
  EXPECT_TRUE(none.warnings.empty());
}

// The service reads the file at each load and when the settings in force name another one;
// its log gets the warnings, the status bar the file that cannot be read.
TEST_F(UsersFileLoad, TheServiceReadsItAtLoadAndForAnotherFile) {
  const std::string users = Write("users", "alice:" + Hash + "\n",
                                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  const std::string others = Write("others", "bob:" + Hash + "\n", fs::perms::owner_read);
  Write("areas.bbs", "", fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream(Path("settings.conf")) << "[config]\nFidoAddress=2:5020/1\nAreasBbsPath=" << Path("areas.bbs") << "\nUsersFile=" << users
                                       << "\n";
  NewsService service(SettingsLocation{Path("settings.conf")});
  std::vector<std::string> log;
  std::vector<std::string> problems;
  QObject::connect(&service, &NewsService::logLine, [&](const QString& line) { log.push_back(line.toStdString()); });
  QObject::connect(&service, &NewsService::configurationProblem,
                   [&](const QString& text) { problems.push_back(text.toStdString()); });

  service.LoadConfiguration();
  EXPECT_EQ(Names(service.Users()), std::vector<std::string>{"alice"});
  EXPECT_EQ(log, std::vector<std::string>{"warning: users file " + users +
                                          " can be read by others than its owner (mode 0604)"});
  EXPECT_TRUE(problems.empty());

  log.clear();
  SettingsRecord settings = service.Settings();
  settings.Port = "1119";
  service.ApplySettings(settings);
  EXPECT_TRUE(log.empty());  // the same file is not read again
  settings.UsersFile = others;
  service.ApplySettings(settings);
  EXPECT_EQ(Names(service.Users()), std::vector<std::string>{"bob"});
  EXPECT_TRUE(log.empty());
  settings.UsersFile = Path("missing");
  service.ApplySettings(settings);
  EXPECT_TRUE(service.Users().empty());
  const std::string cannot = "cannot read users file " + Path("missing") + ": No such file or directory";
  EXPECT_EQ(log, std::vector<std::string>{cannot});
  EXPECT_EQ(problems, std::vector<std::string>{cannot});
}

}  // namespace
}  // namespace drav

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

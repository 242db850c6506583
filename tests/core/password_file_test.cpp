// Tests of the users file: one table of file lines (users, skipped lines and problems, which
// never quote a line), and one of log-ins against yescrypt and SHA-512 hashes made by crypt
// and by openssl at test time.
#include "core/password_file.h"

#include <crypt.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace drav {
namespace {

// A hash of the password by the method of the prefix, with a fresh random salt.
std::string MakeHash(const char* prefix, const std::string& password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn(prefix, 0, nullptr, 0, setting, sizeof setting) == nullptr) return {};
  const auto work = std::make_unique<crypt_data>();
  const char* hash = crypt_r(password.c_str(), setting, work.get());
  return hash != nullptr && hash[0] == '$' ? hash : std::string();
}

// The SHA-512 hash "openssl passwd -6" makes of the password (the salt as given).
std::string OpensslHash(const std::string& password) {
  const std::string command = "openssl passwd -6 -salt Qx7mR2pLk9 '" + password + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  ::pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

const std::string Yescrypt = "$y$j9T$rsOcCgxWbTHz3Y6AFqOc21$sYMiTP4DImMt922CXXu02M4US9nE9IKJiuQe4qZDdK7";
const std::string Sha512 =
    "$6$abc$K4v3HcZ8yAmpRfxML6S46NCcqy9r4/KdbQpFvqSWsBf4dgySOEOo1DHJTrmn2BsJK2aNmPN8Tfb826D2o9.z51";

TEST(UsersFile, LinesGiveUsersOrProblems) {
  const struct {
    std::string line;
    const char* user;     // the name it gives, or nullptr
    const char* problem;  // or the reason it gives none; both null: the line is skipped
  } cases[] = {
      {"alice:" + Yescrypt, "alice", nullptr},
      {"bob:" + Sha512, "bob", nullptr},
      {"\t carol:" + Sha512 + " \r", "carol", nullptr},
      {"r:$6$rounds=10000$salt$" + Sha512.substr(Sha512.rfind('$') + 1), "r", nullptr},
      {"Иван:" + Yescrypt, "Иван", nullptr},
      {"", nullptr, nullptr},
      {"  \t\r", nullptr, nullptr},
      {"# alice:secret", nullptr, nullptr},
      {"   #comment", nullptr, nullptr},
      {"dave secret", nullptr, "no \":\" between name and hash"},
      {":" + Yescrypt, nullptr, "empty name"},
      {"e ve:" + Yescrypt, nullptr, "name with a blank or a control character"},
      {"e\x01ve:" + Yescrypt, nullptr, "name with a blank or a control character"},
      {"frank:", nullptr, "empty hash"},
      {"frank:" + Sha512 + ":19000:0:99999:7:::", nullptr, "FTN address not of the form zone:net/node.point"},
      {"frank:" + Sha512 + ":*", nullptr, "a read right without a post right"},
      {"gina:secret", nullptr, "hash not in yescrypt ($y$) or SHA-512 ($6$) form"},
      {"gina:$1$abc$OGyl6dDvZCDiGmIVbeuCq/", nullptr, "hash not in yescrypt ($y$) or SHA-512 ($6$) form"},
      {"gina:!" + Yescrypt, nullptr, "hash not in yescrypt ($y$) or SHA-512 ($6$) form"},
      {"gina:" + Yescrypt.substr(0, Yescrypt.size() - 1), nullptr,
       "hash not in yescrypt ($y$) or SHA-512 ($6$) form"},
      {"gina:" + Sha512 + "x", nullptr, "hash not in yescrypt ($y$) or SHA-512 ($6$) form"},
      {"gina:$y$j9T$" + Yescrypt.substr(Yescrypt.rfind('$') + 1), nullptr,
       "hash not in yescrypt ($y$) or SHA-512 ($6$) form"},
      {"gina:" + Yescrypt.substr(0, Yescrypt.size() - 1) + "!", nullptr,
       "hash not in yescrypt ($y$) or SHA-512 ($6$) form"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const UsersFile file = ParseUsersFile(c.line);
    ASSERT_EQ(file.users.size(), c.user != nullptr ? 1u : 0u);
    if (c.user != nullptr) {
      EXPECT_EQ(file.users[0].name, c.user);
      EXPECT_EQ(file.users[0].hash, c.line.substr(c.line.find('$'), file.users[0].hash.size()));
    }
    ASSERT_EQ(file.problems.size(), c.problem != nullptr ? 1u : 0u);
    if (c.problem != nullptr) {
      EXPECT_EQ(file.problems[0].line, 1);
      EXPECT_EQ(file.problems[0].reason, c.problem);
    }
  }
}

TEST(UsersFile, LinesGiveRightsRealNameAndAddress) {
  const struct {
    std::string line;
    const char* read;
    const char* post;
    const char* realName;
    const char* address;
  } cases[] = {
      {"olga:" + Yescrypt, "*", "*", "", ""},
      {"olga:" + Yescrypt + ":*,!LOCAL.*:", "*,!LOCAL.*", "", "", ""},
      {"olga:" + Yescrypt + ":*:fido.*:Olga Petrova", "*", "fido.*", "Olga Petrova", ""},
      {"olga:" + Yescrypt + ":*:*:Olga Petrova:2:5020/1.7", "*", "*", "Olga Petrova", "2:5020/1.7"},
      {"olga:" + Yescrypt + ":*:*:Olga Petrova:2:5020/1", "*", "*", "Olga Petrova", "2:5020/1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const UsersFile file = ParseUsersFile(c.line);
    ASSERT_EQ(file.users.size(), 1u);
    EXPECT_EQ(file.users[0].hash, Yescrypt);
    EXPECT_EQ(file.users[0].readRight, c.read);
    EXPECT_EQ(file.users[0].postRight, c.post);
    EXPECT_EQ(file.users[0].realName, c.realName);
    EXPECT_EQ(file.users[0].ftnAddress, c.address);
  }
  for (const std::string tail : {":*:*:Olga:5020/1", ":*:*:Olga:2:5020", ":*:*:Olga:2:5020/1.x", ":*:*:Olga:x:feed"}) {
    SCOPED_TRACE(tail);
    const UsersFile file = ParseUsersFile("olga:" + Yescrypt + tail);
    EXPECT_TRUE(file.users.empty());
    ASSERT_EQ(file.problems.size(), 1u);
    EXPECT_EQ(file.problems[0].reason, "FTN address not of the form zone:net/node.point");
  }
}

// The flags after the address: the feed right, with an address or with none, and what is no
// flag. Lines without flags keep their meaning.
TEST(UsersFile, FlagsAfterTheAddressGiveTheFeedRight) {
  struct FlagCase {
    std::string tail;
    bool feed;
    std::string address;
    std::string problem;  // empty: the line gives the user
  };
  const FlagCase cases[] = {
      {":*:*:Olga:2:5020/1", false, "2:5020/1", ""},
      {":*:*:Olga:2:5020/1:feed", true, "2:5020/1", ""},
      {":*:*:Olga:2:5020/1.7:", false, "2:5020/1.7", ""},
      {":news.*:news.*:::feed", true, "", ""},
      {":*:*:Olga:2:5020/1:feed,", true, "2:5020/1", ""},
      {":*:*:Olga:2:5020/1:3", false, "", "unknown flag (known: feed)"},
      {":*:*:Olga:2:5020/1:FEED", false, "", "unknown flag (known: feed)"},
      {":*:*::5020/1:feed", false, "", "FTN address not of the form zone:net/node.point"},
      {":*:*", false, "", ""},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.tail);
    const UsersFile file = ParseUsersFile("olga:" + Yescrypt + c.tail);
    if (!c.problem.empty()) {
      EXPECT_TRUE(file.users.empty());
      ASSERT_EQ(file.problems.size(), 1u);
      EXPECT_EQ(file.problems[0].reason, c.problem);
      continue;
    }
    ASSERT_EQ(file.users.size(), 1u);
    EXPECT_EQ(file.users[0].feed, c.feed);
    EXPECT_EQ(file.users[0].ftnAddress, c.address);
  }
}

TEST(UsersFile, LinesAreCountedAndTheFirstOfANameCounts) {
  const std::string text = "# users\nalice:" + Yescrypt + "\n\nbob:" + Sha512 + "\r\nbroken\nalice:" + Sha512 +
                           "\nlast:" + Sha512;  // no line end after the last line
  const UsersFile file = ParseUsersFile(text);
  ASSERT_EQ(file.users.size(), 3u);
  EXPECT_EQ(file.users[0].name, "alice");
  EXPECT_EQ(file.users[0].hash, Yescrypt);
  EXPECT_EQ(file.users[1].name, "bob");
  EXPECT_EQ(file.users[2].name, "last");
  ASSERT_EQ(file.problems.size(), 2u);
  EXPECT_EQ(file.problems[0].line, 5);
  EXPECT_EQ(file.problems[1].line, 6);
  EXPECT_EQ(file.problems[1].reason, "name given before on line 2");
}

TEST(CheckPassword, OnlyTheRightNameAndPasswordPass) {
  const std::string opensslHash = OpensslHash("s3cret-ossl");
  ASSERT_TRUE(opensslHash.starts_with("$6$")) << "openssl passwd -6 gave '" << opensslHash << "'";
  const std::string text = "alice:" + MakeHash("$y$", "correct horse") + "\nbob:" + MakeHash("$6$", "bobs pw") +
                           "\ncarol:" + opensslHash + "\n";
  const UsersFile file = ParseUsersFile(text);
  ASSERT_TRUE(file.problems.empty());
  ASSERT_EQ(file.users.size(), 3u);

  const struct {
    std::string name;
    std::string password;
    bool passes;
  } cases[] = {
      {"alice", "correct horse", true},
      {"bob", "bobs pw", true},
      {"carol", "s3cret-ossl", true},
      {"alice", "correct hors", false},
      {"alice", "correct horse ", false},
      {"alice", "Correct horse", false},
      {"alice", "", false},
      {"alice", "bobs pw", false},
      {"bob", "correct horse", false},
      {"Alice", "correct horse", false},
      {"alic", "correct horse", false},
      {"alice ", "correct horse", false},
      {"", "correct horse", false},
      {"mallory", "correct horse", false},
      {"alice", std::string("correct horse\0tail", 18), false},
      {"alice", std::string(600, 'x'), false},
      {"carol", "s3cret-ossl\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckPassword(file.users, c.name, c.password), c.passes) << c.name << " / " << c.password;
  }
  EXPECT_FALSE(CheckPassword({}, "alice", "correct horse"));
  EXPECT_FALSE(CheckPassword({}, "", ""));
}

// A user whose hash only looks right (parameters crypt refuses) never passes.
TEST(CheckPassword, AHashCryptRefusesNeverPasses) {
  const std::string text = "zed:$y$zzz$rsOcCgxWbTHz3Y6AFqOc21$" + Yescrypt.substr(Yescrypt.rfind('$') + 1);
  const UsersFile file = ParseUsersFile(text);
  ASSERT_EQ(file.users.size(), 1u);
  EXPECT_FALSE(CheckPassword(file.users, "zed", ""));
  EXPECT_FALSE(CheckPassword(file.users, "zed", "x"));
}

}  // namespace
}  // namespace drav

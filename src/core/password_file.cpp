// The users file: parsing "name:hash" lines with a shape check of the hash, and the password
// check through the C library's crypt_r with a compare of constant time.
#include "core/password_file.h"

#include <crypt.h>

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

namespace drav {

namespace {

// A setting of the default yescrypt cost, the hash run for an unknown name when the file
// gives no user: the work is done, and the answer is no.
constexpr const char* DecoySetting = "$y$j9T$e7ToxR5j/XKDpd/1/KO430";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return line;
}

bool IsNameCharacter(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code > 0x20 && code != 0x7f && c != ':';
}

bool IsHashCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '/';
}

// True when the text has the whole form crypt makes for the method: the prefix, the
// parameters and salt, and the hash itself of the method's length in crypt's alphabet.
bool HasHashShape(std::string_view hash) {
  std::size_t hashLength = 0;
  std::size_t fields = 0;  // "$"-separated fields after the prefix, the hash itself included
  if (hash.starts_with("$y$")) {
    hashLength = 43;
    fields = 3;
  } else if (hash.starts_with("$6$")) {
    hashLength = 86;
    fields = hash.substr(3).starts_with("rounds=") ? 3 : 2;
  } else {
    return false;
  }
  const std::size_t lastDollar = hash.rfind('$');
  const std::string_view tail = hash.substr(lastDollar + 1);
  std::size_t dollars = 0;
  for (const char c : hash.substr(3)) dollars += c == '$';
  if (dollars + 1 != fields || tail.size() != hashLength) return false;
  for (const char c : tail) {
    if (!IsHashCharacter(c)) return false;
  }
  return true;
}

// Empty when the line is a user; else why not.
std::string LineProblem(std::string_view line, UserEntry& entry) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return "no \":\" between name and hash";
  const std::string_view name = line.substr(0, colon);
  const std::string_view hash = line.substr(colon + 1);
  if (name.empty()) return "empty name";
  for (const char c : name) {
    if (!IsNameCharacter(c)) return "name with a blank or a control character";
  }
  if (hash.find(':') != std::string_view::npos) return "more than one \":\"";
  if (hash.empty()) return "empty hash";
  if (!HasHashShape(hash)) return "hash not in yescrypt ($y$) or SHA-512 ($6$) form";
  entry.name = name;
  entry.hash = hash;
  return {};
}

// Equal texts of equal length, compared over their whole length whatever differs first.
// The length is the method's, which tells nothing.
bool SameInConstantTime(const char* computed, std::string_view stored) {
  const std::size_t length = std::strlen(computed);
  if (length != stored.size()) return false;
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < length; ++i) {
    difference = difference | static_cast<unsigned char>(computed[i] ^ stored[i]);
  }
  return difference == 0;
}

}  // namespace

UsersFile ParseUsersFile(std::string_view text) {
  UsersFile file;
  std::unordered_map<std::string, int> firstLines;  // the line of each user's name
  int lineNo = 0;
  while (!text.empty()) {
    ++lineNo;
    const std::size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    UserEntry entry;
    std::string reason = LineProblem(line, entry);
    if (reason.empty()) {
      const auto [first, isNew] = firstLines.try_emplace(entry.name, lineNo);
      if (!isNew) reason = "name given before on line " + std::to_string(first->second);
    }
    if (!reason.empty()) {
      file.problems.push_back({lineNo, std::move(reason)});
      continue;
    }
    file.users.push_back(std::move(entry));
  }
  return file;
}

bool CheckPassword(const std::vector<UserEntry>& users, std::string_view name, std::string_view password) {
  const UserEntry* user = nullptr;
  for (const UserEntry& entry : users) {
    if (entry.name == name) user = &entry;
  }
  const char* setting = DecoySetting;
  if (user != nullptr) {
    setting = user->hash.c_str();
  } else if (!users.empty()) {
    setting = users.front().hash.c_str();
  }
  // crypt_r takes the password up to a NUL; one inside it is never part of a password.
  std::string phrase(password);
  const bool wholePhrase = phrase.find('\0') == std::string::npos;
  const auto work = std::make_unique<crypt_data>();
  const char* computed = crypt_r(phrase.c_str(), setting, work.get());
  const bool same = computed != nullptr && SameInConstantTime(computed, setting);
  // What the password gave, and the password, leave no copy behind.
  explicit_bzero(work.get(), sizeof(crypt_data));
  explicit_bzero(phrase.data(), phrase.size());
  return user != nullptr && wholePhrase && same;
}

}  // namespace drav

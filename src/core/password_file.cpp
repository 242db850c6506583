// The users file: parsing "name:hash" lines with a shape check of the hash, and the password
// check through the C library's crypt_r with a compare of constant time.
#include "core/password_file.h"

#include <crypt.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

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

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True for "zone:net/node" with an optional ".point", each a number.
bool IsFtnAddressText(std::string_view text) {
  const std::size_t colon = text.find(':');
  const std::size_t slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return false;
  const std::string_view nodePart = text.substr(slash + 1);
  const std::size_t dot = nodePart.find('.');
  return IsDigits(text.substr(0, colon)) && IsDigits(text.substr(colon + 1, slash - colon - 1)) &&
         IsDigits(nodePart.substr(0, dot)) && (dot == std::string_view::npos || IsDigits(nodePart.substr(dot + 1)));
}

// The line's fields at its colons: the address, which holds one itself, takes what is left
// after the fifth.
std::vector<std::string_view> FieldsOf(std::string_view line) {
  constexpr std::size_t fieldsBeforeAddress = 5;
  std::vector<std::string_view> fields;
  while (fields.size() < fieldsBeforeAddress) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) break;
    fields.push_back(line.substr(0, colon));
    line.remove_prefix(colon + 1);
  }
  fields.push_back(line);
  return fields;
}

// The last field of a line, the address and after a colon of its own the flags: an empty
// address is written as nothing before that colon.
struct AddressAndFlags {
  std::string_view address;
  std::string_view flags;
  bool hasFlags = false;
};
AddressAndFlags SplitAddressField(std::string_view field) {
  const std::size_t addressColon = field.starts_with(':') ? std::string_view::npos : field.find(':');
  const std::size_t flagsColon = field.starts_with(':') ? 0 : field.find(':', addressColon + 1);
  if (addressColon == std::string_view::npos && flagsColon != 0) return {field, {}, false};
  if (flagsColon == std::string_view::npos) return {field, {}, false};
  return {field.substr(0, flagsColon), field.substr(flagsColon + 1), true};
}

// The flags of a line ("feed", comma-separated) into the entry; empty when all are known,
// else why not.
std::string TakeFlags(std::string_view flags, UserEntry& entry) {
  while (!flags.empty()) {
    const std::size_t comma = flags.find(',');
    const std::string_view flag = flags.substr(0, comma);
    flags.remove_prefix(comma == std::string_view::npos ? flags.size() : comma + 1);
    if (flag == "feed") {
      entry.feed = true;
    } else if (!flag.empty()) {
      return "unknown flag (known: feed)";
    }
  }
  return {};
}

// Empty when the line is a user; else why not.
std::string LineProblem(std::string_view line, UserEntry& entry) {
  const std::vector<std::string_view> fields = FieldsOf(line);
  const AddressAndFlags last = fields.size() == 6 ? SplitAddressField(fields[5]) : AddressAndFlags{};
  if (fields.size() == 1) return "no \":\" between name and hash";
  if (fields.size() == 3) return "a read right without a post right";
  const std::string_view name = fields[0];
  const std::string_view hash = fields[1];
  if (name.empty()) return "empty name";
  for (const char c : name) {
    if (!IsNameCharacter(c)) return "name with a blank or a control character";
  }
  if (fields.size() == 6 && !(last.hasFlags && last.address.empty()) && !IsFtnAddressText(last.address))
    return "FTN address not of the form zone:net/node.point";
  if (hash.empty()) return "empty hash";
  if (!HasHashShape(hash)) return "hash not in yescrypt ($y$) or SHA-512 ($6$) form";
  entry.name = name;
  entry.hash = hash;
  if (fields.size() >= 4) {
    entry.readRight = fields[2];
    entry.postRight = fields[3];
  }
  if (fields.size() >= 5) entry.realName = fields[4];
  if (fields.size() == 6) entry.ftnAddress = last.address;
  return TakeFlags(last.flags, entry);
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

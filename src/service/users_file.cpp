// The users file loader: the file read whole and parsed, its permissions checked, and each
// problem worded for the log with the file's name and the line's number only.
#include "service/users_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/files.h"

namespace drav {

namespace {

namespace fs = std::filesystem;

// The permission bits as chmod writes them, "0644".
std::string ModeText(fs::perms permissions) {
  const auto bits = static_cast<unsigned>(permissions & fs::perms::mask);
  std::string text = "0";
  for (int shift = 6; shift >= 0; shift -= 3) text += static_cast<char>('0' + ((bits >> shift) & 7u));
  return text;
}

}  // namespace

LoadedUsers LoadUsersFile(const std::string& usersFilePath) {
  LoadedUsers loaded;
  if (usersFilePath.empty()) return loaded;
  const std::string reason = UnreadableReason(usersFilePath);
  std::ifstream in(usersFilePath, std::ios::binary);
  if (!reason.empty() || !in) {
    loaded.problem =
        "cannot read users file " + usersFilePath + ": " + (reason.empty() ? std::string("read error") : reason);
    return loaded;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  std::error_code error;
  const fs::perms permissions = fs::status(usersFilePath, error).permissions();
  constexpr fs::perms othersThanOwner = fs::perms::group_read | fs::perms::others_read;
  if (!error && (permissions & othersThanOwner) != fs::perms::none) {
    loaded.warnings.push_back("users file " + usersFilePath + " can be read by others than its owner (mode " +
                              ModeText(permissions) + ")");
  }
  UsersFile parsed = ParseUsersFile(text);
  for (const UsersFileProblem& problem : parsed.problems) {
    loaded.warnings.push_back("users file " + usersFilePath + " line " + std::to_string(problem.line) + ": " +
                              problem.reason);
  }
  loaded.users = std::move(parsed.users);
  return loaded;
}

}  // namespace drav

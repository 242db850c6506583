// Loading the users file the UsersFile setting names, at start and at each reload: its users,
// and the lines the operator's log gets about it (never a name's hash or a password).
#pragma once

#include <string>
#include <vector>

#include "core/password_file.h"

namespace drav {

// The users file read once. problem is "cannot read users file PATH: REASON" with the
// system's reason when it cannot be read (no users then); warnings has a line when others
// than the file's owner may read it, and one per line of it that gives no user.
struct LoadedUsers {
  std::vector<UserEntry> users;
  std::string problem;
  std::vector<std::string> warnings;
};
// An empty path names no file: no users, and nothing to say.
LoadedUsers LoadUsersFile(const std::string& usersFilePath);

}  // namespace drav

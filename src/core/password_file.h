// The users file of the log-in: lines of "name:hash", the hash in crypt(3) form (yescrypt
// "$y$" or SHA-512 "$6$"), optionally followed by the user's read and post rights, real name,
// FTN address and flags; and the check of a name and password against them with crypt_r.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace drav {

struct UserEntry {
  std::string name;
  std::string hash;
  std::string readRight = "*";  // wildmats over the served group names
  std::string postRight = "*";
  std::string realName{};       // for his netmail; empty when the line names none
  std::string ftnAddress{};     // "zone:net/node[.point]"; empty when the line names none
  bool feed = false;            // may feed articles in as a news server (IHAVE, streaming)
};

// A line that gives no user. The reason never quotes the line, which may hold a hash or a
// password written there by mistake.
struct UsersFileProblem {
  int line = 0;  // counted from 1
  std::string reason;
};

struct UsersFile {
  std::vector<UserEntry> users;  // in file order, each name once
  std::vector<UsersFileProblem> problems;
};

// Reads the text of a users file. Blank lines and lines whose first character other than a
// blank or TAB is "#" are skipped; blanks and TABs around a line and a CR before its line end
// are ignored. A line is "name:hash", "name:hash:read:post", "name:hash:read:post:Real Name",
// "name:hash:read:post:Real Name:zone:net/node[.point]" or that with ":flags" after the
// address, the flags comma-separated words ("feed": the user may feed articles in as a news
// server), where the address may be left empty ("name:hash:read:post:::feed"); an empty right
// is the right to nothing. A name is at least one character, none of them a blank, a control character or
// ":". A name given again is a problem, and its first line counts.
UsersFile ParseUsersFile(std::string_view text);

// True when the name is one of the users and the password gives its hash. Every call runs
// crypt_r once, also for an unknown name (on the first user's hash, so that it costs what a
// user of the file costs), and compares the result in time that does not depend on where it
// differs: the answer's timing tells no name from another.
bool CheckPassword(const std::vector<UserEntry>& users, std::string_view name, std::string_view password);

}  // namespace drav

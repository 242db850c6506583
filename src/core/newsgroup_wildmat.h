// Newsgroup wildmats: a list of glob patterns separated by commas, each one possibly negated
// with "!", which the reading commands take to pick groups by name.
#pragma once

#include <string_view>

namespace drav {

// True when the newsgroup name matches the wildmat. Each pattern is a glob ("*" any run,
// "?" one character) matched against the whole name, letters in either case; the last
// pattern that matches decides, and a name that no pattern matches does not match.
// Character classes ("[...]") and "\" escapes are not offered: they stand for themselves.
bool MatchWildmat(std::string_view wildmat, std::string_view name);

}  // namespace drav

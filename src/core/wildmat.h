// Wildcard masks for host names and addresses: "*" is any run of characters, "?" exactly one.
// Matching is byte for byte and case-sensitive; texts of any length are accepted.
#pragma once

#include <string_view>

namespace drav {

int FindPattern(std::string_view pattern, std::string_view text);
bool MatchMask(std::string_view mask, std::string_view text);

}  // namespace drav

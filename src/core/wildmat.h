// Wildcard masks for host names and addresses: "*" is any run of characters, "?" exactly one,
// every other character itself; the whole text must match. ASCII letters match either case.
#pragma once

#include <string_view>

namespace drav {

// True when the whole text matches the mask. Letters compare without regard to case, as
// host names do; addresses compare as text, where that changes nothing (IPv4 has no letters,
// the hex digits of IPv6 mean the same in either case). Takes time in proportion to the
// product of the two lengths at worst, whatever the mask.
bool MatchMask(std::string_view mask, std::string_view text);

}  // namespace drav

// A fast 64-bit digest of bytes (XXH3), for telling whether stored data is still what it
// was when something was made from it; not for secrets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace drav {

// The digest of the bytes, chained from an earlier digest (or any seed): the digest of
// several pieces is that of each, seeded with the one before.
std::uint64_t DigestOf(const void* bytes, std::size_t size, std::uint64_t seed = 0);
inline std::uint64_t DigestOf(std::string_view text, std::uint64_t seed = 0) {
  return DigestOf(text.data(), text.size(), seed);
}

}  // namespace drav

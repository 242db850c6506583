// A fast 64-bit digest of bytes (XXH3), for telling whether stored data is still what it
// was when something was made from it; not for secrets.
#include "core/digest.h"

#include <xxhash.h>

namespace drav {

std::uint64_t DigestOf(const void* bytes, std::size_t size, std::uint64_t seed) {
  return XXH3_64bits_withSeed(bytes, size, seed);
}

}  // namespace drav

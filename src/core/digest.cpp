// A fast 64-bit digest of bytes (XXH3), for telling whether stored data is still what it
// was when something was made from it; not for secrets.
#include "core/digest.h"

#include <xxhash.h>

namespace drav {

std::uint64_t DigestOf(const void* bytes, std::size_t size, std::uint64_t seed) {
  return XXH3_64bits_withSeed(bytes, size, seed);
}

void DigestStream::FreeState::operator()(XXH3_state_s* state) const { XXH3_freeState(state); }

DigestStream::DigestStream() : state_(XXH3_createState()) { Reset(); }
DigestStream::~DigestStream() = default;
DigestStream::DigestStream(DigestStream&&) noexcept = default;
DigestStream& DigestStream::operator=(DigestStream&&) noexcept = default;

void DigestStream::Reset() {
  if (state_) XXH3_64bits_reset(state_.get());
}

void DigestStream::Add(const void* bytes, std::size_t size) {
  if (state_) XXH3_64bits_update(state_.get(), bytes, size);
}

std::uint64_t DigestStream::Value() const { return state_ ? XXH3_64bits_digest(state_.get()) : 0; }

}  // namespace drav

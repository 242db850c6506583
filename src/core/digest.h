// A fast 64-bit digest of bytes (XXH3), for telling whether stored data is still what it
// was when something was made from it; not for secrets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

struct XXH3_state_s;

namespace drav {

// The digest of the bytes, chained from an earlier digest (or any seed): the digest of
// several pieces is that of each, seeded with the one before.
std::uint64_t DigestOf(const void* bytes, std::size_t size, std::uint64_t seed = 0);
inline std::uint64_t DigestOf(std::string_view text, std::uint64_t seed = 0) {
  return DigestOf(text.data(), text.size(), seed);
}

// The digest of bytes given in pieces, the same whatever the pieces: for a file that grows
// by appends of any size and is checked later in blocks of another.
class DigestStream {
 public:
  DigestStream();
  ~DigestStream();
  DigestStream(DigestStream&&) noexcept;
  DigestStream& operator=(DigestStream&&) noexcept;

  // Starts again, as over no bytes.
  void Reset();
  void Add(const void* bytes, std::size_t size);
  std::uint64_t Value() const;

 private:
  struct FreeState {
    void operator()(XXH3_state_s* state) const;
  };
  std::unique_ptr<XXH3_state_s, FreeState> state_;
};

}  // namespace drav

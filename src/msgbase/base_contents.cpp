// The digest of a base's header and index files, read in large blocks and chained: each
// file's bytes and size seed the next.
#include "msgbase/base_contents.h"

#include <vector>

#include "core/digest.h"
#include "core/files.h"

namespace drav {

namespace {

constexpr std::size_t DigestBlock = 1 << 20;

bool DigestFile(const std::string& name, std::vector<char>& block, std::uint64_t& digest) {
  ByteFile file;
  if (!OpenSharedRead(file, name)) return false;
  std::uint64_t at = 0;
  for (;;) {
    const std::size_t got = ReadBytesAt(file, at, block.data(), block.size());
    if (got == 0) break;
    digest = DigestOf(block.data(), got, digest);
    at += got;
  }
  digest = DigestOf(&at, sizeof at, digest);
  return true;
}

}  // namespace

std::optional<std::uint64_t> DigestOfBaseFiles(const std::string& basePath, BaseKind kind) {
  if (kind == 'M') return std::nullopt;
  const bool jam = kind == 'J';
  std::vector<char> block(DigestBlock);
  std::uint64_t digest = static_cast<std::uint64_t>(kind);
  if (!DigestFile(basePath + (jam ? ".jhr" : ".sqd"), block, digest) ||
      !DigestFile(basePath + (jam ? ".jdx" : ".sqi"), block, digest)) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace drav

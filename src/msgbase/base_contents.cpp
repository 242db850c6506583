// The digests of a base's header and index files, read once in large blocks and chained:
// each file's bytes and size seed the next.
#include "msgbase/base_contents.h"

#include <algorithm>
#include <vector>

#include "core/digest.h"
#include "core/files.h"
#include "msgbase/base_records.h"

namespace drav {

namespace {

constexpr std::size_t DigestBlock = 1 << 20;

// The digests of one file in one reading: of all its bytes, and of those from partFrom up to
// its end and up to earlierTo (when it holds that many), chained on from what they are given.
struct FileDigests {
  std::uint64_t all = 0;
  std::uint64_t part = 0;
  std::uint64_t earlier = 0;
  std::int64_t size = 0;
  bool earlierHeld = false;
};

bool DigestFileParts(const std::string& name, std::vector<char>& block, bool parts, std::uint64_t partFrom,
                     std::int64_t earlierTo, FileDigests& digests) {
  ByteFile file;
  if (!OpenSharedRead(file, name)) return false;
  std::uint64_t at = 0;
  const std::uint64_t partStart = digests.part;
  const auto earlierEnd = static_cast<std::uint64_t>(std::max<std::int64_t>(earlierTo, 0));
  for (;;) {
    const std::size_t got = ReadBytesAt(file, at, block.data(), block.size());
    if (got == 0) break;
    digests.all = DigestOf(block.data(), got, digests.all);
    const std::uint64_t end = at + got;
    if (!parts) {
      at = end;
      continue;
    }
    const std::uint64_t from = std::max(at, partFrom);
    // The earlier part ends within this block: its digest is the part's so far and the rest
    // of it; once past its end it holds no more.
    if (earlierTo >= 0 && earlierEnd > at && earlierEnd <= end) {
      digests.earlier = earlierEnd > from ? DigestOf(block.data() + (from - at), earlierEnd - from, digests.part)
                                          : digests.part;
      digests.earlierHeld = true;
    }
    if (end > from) digests.part = DigestOf(block.data() + (from - at), end - from, digests.part);
    at = end;
  }
  if (earlierTo >= 0 && earlierEnd <= partFrom && at >= earlierEnd) {
    digests.earlier = partStart;
    digests.earlierHeld = true;
  }
  digests.all = DigestOf(&at, sizeof at, digests.all);
  digests.part = DigestOf(&at, sizeof at, digests.part);
  digests.earlier = DigestOf(&earlierEnd, sizeof earlierEnd, digests.earlier);
  digests.size = static_cast<std::int64_t>(at);
  return true;
}

}  // namespace

BaseDigests DigestBaseFiles(const std::string& basePath, BaseKind kind, const std::optional<JamPart>& earlier) {
  BaseDigests digests;
  if (kind == 'M') return digests;
  const bool jam = kind == 'J';
  const bool parts = jam;
  std::vector<char> block(DigestBlock);
  FileDigests header;
  header.all = static_cast<std::uint64_t>(kind);
  if (!DigestFileParts(basePath + (jam ? ".jhr" : ".sqd"), block, parts, JamBaseSize,
                       earlier ? earlier->headerSize : -1, header)) {
    return digests;
  }
  FileDigests index;
  index.all = header.all;
  if (!DigestFileParts(basePath + (jam ? ".jdx" : ".sqi"), block, parts, 0, earlier ? earlier->indexSize : -1,
                       index)) {
    return digests;
  }
  digests.contents = index.all;
  if (!parts || header.size < static_cast<std::int64_t>(JamBaseSize)) return digests;
  // The part begins with the base header's BaseMsgNum, which every article number hangs on.
  std::vector<char> number(4);
  ByteFile file;
  if (!OpenSharedRead(file, basePath + ".jhr") || ReadBytesAt(file, JamBaseMsgNumAt, number.data(), 4) != 4) {
    return digests;
  }
  const std::uint64_t numberDigest = DigestOf(number.data(), number.size());
  digests.part = JamPart{header.size, index.size, DigestOf(&index.part, sizeof index.part,
                                                           DigestOf(&header.part, sizeof header.part, numberDigest))};
  if (earlier && header.earlierHeld && index.earlierHeld) {
    digests.earlier = JamPart{earlier->headerSize, earlier->indexSize,
                              DigestOf(&index.earlier, sizeof index.earlier,
                                       DigestOf(&header.earlier, sizeof header.earlier, numberDigest))};
  }
  return digests;
}


}  // namespace drav

// The digest of a base's header and index files as they are now, byte for byte: what lets a
// change of their stamps that changed none of their bytes (a touch, a copy back) keep what
// was made from them; and the part of a JAM base that an append keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "msgbase/area_list.h"

namespace drav {

// The bytes of a JAM base that appending messages leaves as they were: the base header's
// BaseMsgNum, the .jhr after the base header up to headerSize, and the .jdx up to indexSize;
// with their digest.
struct JamPart {
  std::int64_t headerSize = 0;
  std::int64_t indexSize = 0;
  std::uint64_t digest = 0;
  bool operator==(const JamPart&) const = default;
};
// The digests of a base's header and index files in one reading of them, in large blocks:
// of every byte of the .jhr and .jdx files of a JAM base, or the .sqd and .sqi files of a
// Squish base; and for a JAM base of its part an append keeps, as the files are now and as
// far as they reach the sizes of an earlier part (none when they are shorter). Each is none
// for a *.msg directory, whose files are many, and when a file cannot be opened.
struct BaseDigests {
  std::optional<std::uint64_t> contents;
  std::optional<JamPart> part;
  std::optional<JamPart> earlier;
};
BaseDigests DigestBaseFiles(const std::string& basePath, BaseKind kind, const std::optional<JamPart>& earlier);

}  // namespace drav

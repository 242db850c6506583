// The digest of a base's header and index files as they are now, byte for byte: what lets a
// change of their stamps that changed none of their bytes (a touch, a copy back) keep what
// was made from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "msgbase/area_list.h"

namespace drav {

// The digest of every byte of the .jhr and .jdx files of a JAM base, or the .sqd and .sqi
// files of a Squish base, read in large blocks; none for a *.msg directory, whose files are
// many, and when a file cannot be opened.
std::optional<std::uint64_t> DigestOfBaseFiles(const std::string& basePath, BaseKind kind);

}  // namespace drav

// The message counts by area tag in the form the echo list window calls them, with a slot
// of empty fields; the build puts this header in front of that window's source.
#pragma once

#include <cstdint>
#include <string>

#include "bases/AreaList.h"
#include "bases/Jam.h"
#include "bases/Squish.h"
#include "server/NNServ.h"
#include "util/Tools32.h"

namespace drav {

// The count of the area with that tag, read from its base opened for the count alone; -1
// when there is no such area or its base header cannot be read. The slot is not used.
inline std::int32_t JamMsgCount(const NNServ&, const std::string& tag) {
  BaseReader base(FindAreaPath(UpperAscii(tag)), ReadMode::AsAsked);
  return JamMsgCount(base);
}

inline std::int32_t SquishMsgCount(const NNServ&, const std::string& tag) {
  BaseReader base(FindAreaPath(UpperAscii(tag)), ReadMode::AsAsked);
  return SquishMsgCount(base);
}

}  // namespace drav

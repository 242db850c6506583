// Readers of JAM message bases (.jhr headers, .jdx index, .jdt text), filling a slot's
// JamHeader, message fields and text. Offsets are file offsets; -1 means no such message.
#pragma once

#include <cstdint>
#include <string>

#include "bases/AreaList.h"
#include "server/NNServ.h"

namespace drav {

std::int32_t JamMsgCount(NNServ& slot, const std::string& tag);
// The count of entry index of the area list, met in a walk over the list (as JamMsgCount of its tag).
std::int32_t JamAreaCount(NNServ& slot, AreaWalk& walk, std::size_t index, const std::string& tag);
std::int32_t JamLastNo(NNServ& slot, const std::string& tag);
std::int64_t JamHeaderOffset(NNServ& slot, std::int32_t article);
void ReadJamHeader(NNServ& slot, std::int64_t headerOffset);
void ReadJamMessage(NNServ& slot, std::int64_t headerOffset);

// Fields of the fixed JAM message header kept in the slot.
std::uint32_t JamDateWritten(const NNServ& slot);
std::uint32_t JamReplyTo(const NNServ& slot);

}  // namespace drav

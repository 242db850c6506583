// Readers of Squish message bases (.sqd frames, .sqi index), filling a slot's message
// fields and text. Offsets are file offsets; -1 means there is no such message.
#pragma once

#include <cstdint>
#include <string>

#include "bases/AreaList.h"
#include "server/NNServ.h"

namespace drav {

std::int32_t SquishMsgCount(NNServ& slot, const std::string& tag);
// The count of entry index of the area list, met in a walk over the list (as SquishMsgCount of its tag).
std::int32_t SquishAreaCount(NNServ& slot, AreaWalk& walk, std::size_t index, const std::string& tag);
std::int64_t SquishFrameOffset(NNServ& slot, std::int32_t article);
void ReadSquishHeader(NNServ& slot, std::int64_t frameOffset);
void ReadSquishMessage(NNServ& slot, std::int64_t frameOffset);

}  // namespace drav

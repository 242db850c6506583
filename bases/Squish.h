// Reader of Squish message bases (.sqd frames, .sqi index): message counts, frame offsets
// and stored messages. Offsets are file offsets; -1 means there is no such message.
#pragma once

#include <cstdint>
#include <optional>

#include "bases/BaseReader.h"
#include "bases/StoredMessage.h"

namespace drav {

std::int32_t SquishMsgCount(BaseReader& base);
std::int64_t SquishFrameOffset(BaseReader& base, std::int32_t article);
// The message of the frame at that offset, with its header only or with its text (the
// lines up to the last origin line); none when its fixed headers are not all in the file.
std::optional<StoredMessage> ReadSquishHeader(BaseReader& base, std::int64_t frameOffset);
std::optional<StoredMessage> ReadSquishMessage(BaseReader& base, std::int64_t frameOffset);

}  // namespace drav

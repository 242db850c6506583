// Reader of JAM message bases (.jhr headers, .jdx index, .jdt text): message counts, header
// offsets and stored messages. Offsets are file offsets; -1 means there is no such message.
#pragma once

#include <cstdint>
#include <optional>

#include "bases/BaseReader.h"
#include "bases/StoredMessage.h"

namespace drav {

std::int32_t JamMsgCount(BaseReader& base);
std::int64_t JamHeaderOffset(BaseReader& base, std::int32_t article);
// The message whose header is at that offset: its header fields and subfields, and with
// ReadJamMessage its text as well (none when the .jdt file cannot be opened); no message
// when the fixed header is not all in the file.
std::optional<StoredMessage> ReadJamHeader(BaseReader& base, std::int64_t headerOffset);
std::optional<StoredMessage> ReadJamMessage(BaseReader& base, std::int64_t headerOffset);

}  // namespace drav

// The CRC-32 of IEEE 802.3 (the one of zip and PNG), over a run of bytes: posted Message-IDs
// that carry no FTN address are turned into MSGID serials with it.
#pragma once

#include <cstdint>
#include <string_view>

namespace drav {

std::uint32_t Crc32(std::string_view bytes);

}  // namespace drav

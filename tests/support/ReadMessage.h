// The reader tests' view of a message read: the StoredMessage a base reader gave, or none
// when it found no message.
#pragma once

#include <cstdint>
#include <optional>

#include "msgbase/base_reader.h"
#include "msgbase/stored_message.h"

namespace drav::test {

using MessageReader = bool (*)(BaseReader& base, std::int64_t offset, StoredMessage& message);

inline std::optional<StoredMessage> ReadMessage(MessageReader read, BaseReader& base, std::int64_t offset) {
  StoredMessage message;
  if (!read(base, offset, message)) return std::nullopt;
  return message;
}

}  // namespace drav::test

// Seconds since 1970 (on the local clock, no zone applied) to date-time values and back.
#pragma once

#include <cstdint>

#include "core/date_time.h"

namespace drav {

DaysSince1899 UnixToDateTime(std::int32_t seconds);
std::int32_t DateTimeToUnix(DaysSince1899 value);

}  // namespace drav

// Seconds since 1970 on the local clock to date-time values and back; no zone is applied
// in either direction.
#include "core/unix_time.h"

#include <cmath>
#include <limits>

namespace drav {

namespace {

// 1970-01-01 00:00:00 as a date-time value.
constexpr double UnixEpoch = 25569.0;
constexpr double SecondsPerDay = 86400.0;

}  // namespace

DaysSince1899 UnixToDateTime(std::int32_t seconds) { return UnixEpoch + seconds / SecondsPerDay; }

std::int32_t DateTimeToUnix(DaysSince1899 value) {
  // Counted in milliseconds first, so that the day fraction's rounding noise cannot drop a
  // whole second; then the fraction of a second is dropped toward zero.
  const double millis = std::round((value - UnixEpoch) * SecondsPerDay * 1000.0);
  if (std::isnan(millis)) return 0;
  const double seconds = std::trunc(millis / 1000.0);
  constexpr auto Low = std::numeric_limits<std::int32_t>::min();
  constexpr auto High = std::numeric_limits<std::int32_t>::max();
  if (seconds <= Low) return Low;
  if (seconds >= High) return High;
  return static_cast<std::int32_t>(seconds);
}

}  // namespace drav

// Local date-time values against UTC through the C library's zone: the local offset at a
// local time (date_time's), and localtime_r for the parts of a moment.
#include "core/utc_time.h"

#include <cmath>
#include <cstdint>
#include <ctime>

namespace drav {

namespace {

// 1970-01-01 as a date-time value, and the seconds of a day.
constexpr double UnixEpoch = 25569.0;
constexpr double SecondsPerDay = 86400.0;

DateTimeParts PartsOf(const std::tm& placed) {
  return {placed.tm_year + 1900, placed.tm_mon + 1, placed.tm_mday, placed.tm_hour, placed.tm_min, placed.tm_sec};
}

}  // namespace

DateTimeParts UtcPartsOf(DaysSince1899 local) {
  const DateTimeParts parts = DecodeDateTime(local);
  long minutesEast = 0;
  if (!LocalOffsetAt(parts, minutesEast)) return parts;
  return DecodeDateTime(local - static_cast<double>(minutesEast) / (24 * 60));
}

DaysSince1899 LocalOfUtc(const DateTimeParts& utc) {
  // A date-time value applies no zone, so the UTC parts encoded give the moment's seconds.
  const double seconds = std::round((EncodeDateTime(utc) - UnixEpoch) * SecondsPerDay);
  if (!std::isfinite(seconds)) return EncodeDateTime(utc);
  const std::time_t moment = static_cast<std::time_t>(seconds);
  std::tm placed{};
  if (localtime_r(&moment, &placed) == nullptr) return EncodeDateTime(utc);
  return EncodeDateTime(PartsOf(placed));
}

}  // namespace drav

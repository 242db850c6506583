// Local date-time values: parts to days since 1899-12-30 and back, the local clock, and the
// RFC 822 Date text with the offset that the local zone has at the date written.
#include "core/date_time.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/text_fields.h"

namespace drav {

const char* const MonthNames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

constexpr std::int64_t MillisecondsPerDay = 86400000;
// Day 0 of a date-time value, 1899-12-30, counted in days from 1970-01-01.
constexpr std::int64_t DayZeroFromUnixEpoch = -25569;

// Days from 1970-01-01 to a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(std::int64_t days, DateTimeParts& parts) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  parts.Day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  parts.Month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  parts.Year = static_cast<int>(yearOfEra + era * 400 + (parts.Month <= 2));
}

// The local zone's offset east of UTC in seconds at a moment; false when the C library
// cannot place it.
bool OffsetAtMoment(std::int64_t moment, long& secondsEast) {
  const std::time_t when = static_cast<std::time_t>(moment);
  std::tm placed{};
  if (localtime_r(&when, &placed) == nullptr) return false;
  secondsEast = placed.tm_gmtoff;
  return true;
}


}  // namespace

// The local zone's offset east of UTC in minutes for a local date and time, as mktime finds
// it; false when the C library cannot place that moment. Where the zone keeps one offset from
// a day before the local time (read as UTC) to a day after it, the local time names one
// moment and that offset is mktime's answer, found with localtime_r, which reads the zone
// once (tzset picks up a change; the service calls it as each command starts). Only next to
// a change of offset is mktime asked, which looks at the zone file again on every call.
bool LocalOffsetAt(const DateTimeParts& parts, long& minutesEast) {
  const std::int64_t asUtc = DaysFromCivil(parts.Year, parts.Month, parts.Day) * 86400 +
                             parts.Hour * 3600 + parts.Minute * 60 + parts.Second;
  long before = 0;
  long after = 0;
  if (OffsetAtMoment(asUtc - 86400, before) && OffsetAtMoment(asUtc + 86400, after) && before == after) {
    minutesEast = before / 60;
    return true;
  }
  std::tm local{};
  local.tm_year = parts.Year - 1900;
  local.tm_mon = parts.Month - 1;
  local.tm_mday = parts.Day;
  local.tm_hour = parts.Hour;
  local.tm_min = parts.Minute;
  local.tm_sec = parts.Second;
  local.tm_isdst = -1;
  local.tm_wday = -1;  // mktime sets it on success; -1 alone may be a valid moment
  const std::time_t moment = std::mktime(&local);
  std::tm placed{};
  if (local.tm_wday == -1) return false;
  if (localtime_r(&moment, &placed) == nullptr) return false;
  minutesEast = placed.tm_gmtoff / 60;
  return true;
}

DaysSince1899 EncodeDateTime(const DateTimeParts& parts) {
  const double days =
      static_cast<double>(DaysFromCivil(parts.Year, parts.Month, parts.Day) - DayZeroFromUnixEpoch);
  return days + (parts.Hour * 3600.0 + parts.Minute * 60.0 + parts.Second) / 86400.0;
}

DateTimeParts DecodeDateTime(DaysSince1899 value) {
  DateTimeParts parts;
  if (!std::isfinite(value) || std::fabs(value) > 1e9) return parts;
  // Rounded to the millisecond first, so that a value a hair below a full second is that second.
  const std::int64_t total = std::llround(value * MillisecondsPerDay);
  std::int64_t days = total / MillisecondsPerDay;
  std::int64_t inDay = total % MillisecondsPerDay;
  if (inDay < 0) {
    inDay += MillisecondsPerDay;
    --days;
  }
  CivilFromDays(days + DayZeroFromUnixEpoch, parts);
  const std::int64_t seconds = inDay / 1000;
  parts.Hour = static_cast<int>(seconds / 3600);
  parts.Minute = static_cast<int>(seconds / 60 % 60);
  parts.Second = static_cast<int>(seconds % 60);
  return parts;
}

DaysSince1899 Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  tzset();
  localtime_r(&seconds, &local);
  const DateTimeParts parts{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                            local.tm_hour,        local.tm_min,     local.tm_sec};
  return EncodeDateTime(parts) + static_cast<double>(millis < 0 ? 0 : millis) / MillisecondsPerDay;
}

namespace {

// The Date text of the parts, the offset given, or "-0000" without one.
std::string DateText(const DateTimeParts& parts, const long* minutesEastOrNull) {
  // Built into one buffer without a format parser: the overview writes a date for every article.
  char text[48];
  char* at = text;
  const auto number = [&at](long value, int width) {
    char digits[24];
    if (value < 0) *at++ = '-';
    const char* end = std::to_chars(digits, digits + sizeof digits, value < 0 ? -value : value).ptr;
    for (long n = end - digits; n < width; ++n) *at++ = '0';
    at = std::copy(static_cast<const char*>(digits), end, at);
  };
  number(parts.Day, 1);
  *at++ = ' ';
  const std::string_view month = MonthNames[parts.Month];
  at = std::copy(month.begin(), month.end(), at);
  *at++ = ' ';
  number(parts.Year, 1);
  *at++ = ' ';
  number(parts.Hour, 2);
  *at++ = ':';
  number(parts.Minute, 2);
  *at++ = ':';
  number(parts.Second, 2);
  *at++ = ' ';
  const long minutesEast = minutesEastOrNull == nullptr ? 0 : *minutesEastOrNull;
  *at++ = minutesEastOrNull == nullptr || minutesEast < 0 ? '-' : '+';
  const long magnitude = std::labs(minutesEast);
  number(magnitude / 60 * 100 + magnitude % 60, 4);
  const long length = at - text;
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

std::string Rfc822Date(DaysSince1899 value) {
  const DateTimeParts parts = DecodeDateTime(value);
  long minutesEast = 0;
  return DateText(parts, LocalOffsetAt(parts, minutesEast) ? &minutesEast : nullptr);
}

std::string Rfc822DateAt(DaysSince1899 value, long minutesEast) {
  return DateText(DecodeDateTime(value), &minutesEast);
}

}  // namespace drav

// Local date-time values (days since 1899-12-30, time as the fraction), their parts,
// the clock, and the RFC 822 Date text with the local zone's offset at that date.
#pragma once

#include <string>


namespace drav {

// Days since 1899-12-30, the time of day as the fraction (local time).
using DaysSince1899 = double;

struct DateTimeParts {
  int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0;
};

extern const char* const MonthNames[13];  // index 1 to 12

DaysSince1899 EncodeDateTime(const DateTimeParts& parts);
DateTimeParts DecodeDateTime(DaysSince1899 value);
DaysSince1899 Now();
// The Date text of a local time: "5 Mar 2003 14:07:09 +0300", the offset the local zone has
// at that time, "-0000" (offset unknown) when the C library cannot place it.
std::string Rfc822Date(DaysSince1899 value);
// The same of a time in a zone of that offset east of UTC, in minutes.
std::string Rfc822DateAt(DaysSince1899 value, long minutesEast);
// The local zone's offset east of UTC in minutes at a local date and time; false when the C
// library cannot place that moment.
bool LocalOffsetAt(const DateTimeParts& parts, long& minutesEast);

}  // namespace drav

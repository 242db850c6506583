// The local date-time values of the clock and the bases against UTC: the UTC parts of a
// local moment, and the local value of a UTC date and time.
#pragma once

#include "core/date_time.h"

namespace drav {

// The UTC date and time of a local value, by the zone in force then; the parts unchanged
// when the C library cannot place that moment.
DateTimeParts UtcPartsOf(DaysSince1899 local);
// The local value of a UTC date and time; the parts read as local when the C library cannot
// place that moment.
DaysSince1899 LocalOfUtc(const DateTimeParts& utc);

}  // namespace drav

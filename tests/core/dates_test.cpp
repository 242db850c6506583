// Tests of the date functions: seconds since 1970 to date-time values and back, parts and
// values, and the Date text with the zone offset in force at the date, under set TZ values.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "core/date_time.h"
#include "core/unix_time.h"

namespace drav {
namespace {

// Sets TZ for one test and puts the old value back afterwards.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

DaysSince1899 At(int year, int month, int day, int hour, int minute, int second) {
  return EncodeDateTime({year, month, day, hour, minute, second});
}

void ExpectParts(DaysSince1899 value, const DateTimeParts& want) {
  const DateTimeParts got = DecodeDateTime(value);
  EXPECT_EQ(got.Year, want.Year);
  EXPECT_EQ(got.Month, want.Month);
  EXPECT_EQ(got.Day, want.Day);
  EXPECT_EQ(got.Hour, want.Hour);
  EXPECT_EQ(got.Minute, want.Minute);
  EXPECT_EQ(got.Second, want.Second);
}

TEST(Dates, DayZeroAndKnownDays) {
  EXPECT_DOUBLE_EQ(At(1899, 12, 30, 0, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ(At(1970, 1, 1, 0, 0, 0), 25569.0);
  EXPECT_DOUBLE_EQ(At(2000, 3, 1, 12, 0, 0), 36586.5);
  ExpectParts(36585.0, {2000, 2, 29, 0, 0, 0});
  ExpectParts(At(2038, 1, 19, 3, 14, 7), {2038, 1, 19, 3, 14, 7});
  ExpectParts(At(1901, 12, 13, 20, 45, 52), {1901, 12, 13, 20, 45, 52});
  ExpectParts(At(2003, 3, 5, 23, 59, 59), {2003, 3, 5, 23, 59, 59});
}

TEST(Dates, UnixSecondsBothWays) {
  ExpectParts(UnixToDateTime(0), {1970, 1, 1, 0, 0, 0});
  ExpectParts(UnixToDateTime(86400), {1970, 1, 2, 0, 0, 0});
  ExpectParts(UnixToDateTime(-1), {1969, 12, 31, 23, 59, 59});
  // A JAM DateWritten of 2^31 or more reads as a negative count: a date before 1970.
  ExpectParts(UnixToDateTime(static_cast<std::int32_t>(2147483648u)), {1901, 12, 13, 20, 45, 52});
  EXPECT_EQ(DateTimeToUnix(25569.0 + 1.5 / 86400), 1);
  EXPECT_EQ(DateTimeToUnix(25569.0 - 1.5 / 86400), -1);
  EXPECT_EQ(DateTimeToUnix(At(1969, 12, 31, 0, 0, 0)), -86400);
  for (std::int32_t s : {0, 1, 59, 1000000000, 1234567891, INT32_MAX, INT32_MIN, -123456789}) {
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(s)), s) << s;
  }
  EXPECT_EQ(DateTimeToUnix(1e12), INT32_MAX);
  EXPECT_EQ(DateTimeToUnix(-1e12), INT32_MIN);
}

TEST(Dates, NowIsTheLocalClock) {
  ZoneGuard zone("UTC0");
  // The same clock as Now(): time() reads a coarser clock that may lag it by a tick.
  const auto clock = [] {
    return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  };
  const std::time_t before = clock();
  const std::int32_t now = DateTimeToUnix(Now());
  const std::time_t after = clock();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

TEST(Dates, Rfc822DateUsesTheOffsetAtTheDate) {
  const struct {
    const char* zone;
    DaysSince1899 moment;
    const char* text;
  } cases[] = {
      {"MSK-3", At(2003, 3, 5, 14, 7, 9), "5 Mar 2003 14:07:09 +0300"},
      {"EST5EDT,M4.1.0,M10.5.0", At(2003, 7, 5, 14, 7, 9), "5 Jul 2003 14:07:09 -0400"},
      {"EST5EDT,M4.1.0,M10.5.0", At(2003, 3, 5, 14, 7, 9), "5 Mar 2003 14:07:09 -0500"},
      // Either side of the change to daylight time at 02:00 on 6 April 2003.
      {"EST5EDT,M4.1.0,M10.5.0", At(2003, 4, 6, 1, 59, 59), "6 Apr 2003 01:59:59 -0500"},
      {"EST5EDT,M4.1.0,M10.5.0", At(2003, 4, 6, 3, 0, 0), "6 Apr 2003 03:00:00 -0400"},
      {"EST5EDT,M4.1.0,M10.5.0", At(2003, 10, 26, 0, 30, 0), "26 Oct 2003 00:30:00 -0400"},
      {"EST5EDT,M4.1.0,M10.5.0", At(2003, 10, 26, 3, 0, 0), "26 Oct 2003 03:00:00 -0500"},
      {"UTC0", At(2003, 3, 5, 14, 7, 9), "5 Mar 2003 14:07:09 +0000"},
      {"IST-5:30", At(2003, 3, 5, 14, 7, 9), "5 Mar 2003 14:07:09 +0530"},
      {"NPT-5:45", At(2003, 3, 5, 14, 7, 9), "5 Mar 2003 14:07:09 +0545"},
      {"EET-2", At(2004, 1, 1, 0, 0, 5), "1 Jan 2004 00:00:05 +0200"},
      {"NST3:30", At(2004, 1, 1, 0, 0, 5), "1 Jan 2004 00:00:05 -0330"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", At(2020, 7, 1, 12, 0, 0), "1 Jul 2020 12:00:00 +0200"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", At(2020, 12, 31, 23, 59, 59), "31 Dec 2020 23:59:59 +0100"},
  };
  for (const auto& c : cases) {
    ZoneGuard zone(c.zone);
    EXPECT_EQ(Rfc822Date(c.moment), c.text) << c.zone;
  }
}

// A message's own zone (a TZUTC kludge) gives the offset, whatever the local zone is.
TEST(Dates, Rfc822DateAtAZoneOfItsOwn) {
  ZoneGuard zone("MSK-3");
  const DaysSince1899 moment = At(1996, 5, 10, 9, 59, 26);
  for (const auto& [minutesEast, text] : {std::pair{-300L, "10 May 1996 09:59:26 -0500"},
                                          std::pair{0L, "10 May 1996 09:59:26 +0000"},
                                          std::pair{330L, "10 May 1996 09:59:26 +0530"},
                                          std::pair{-210L, "10 May 1996 09:59:26 -0330"},
                                          std::pair{840L, "10 May 1996 09:59:26 +1400"}}) {
    EXPECT_EQ(Rfc822DateAt(moment, minutesEast), text) << minutesEast;
  }
}

// The offset of the Date text is the one mktime finds for the local time, at every quarter
// hour of years with changes of offset: summer time, a half-hour change, a zone that
// dropped summer time, and a rule without zone files.
TEST(Rfc822Date, OffsetIsMktimesAroundEveryChange) {
  const struct {
    const char* zone;
    int year;
  } cases[] = {{"America/New_York", 2023}, {"Australia/Lord_Howe", 2023}, {"Europe/Moscow", 2011},
               {"Europe/Moscow", 2014},    {"EST5EDT,M3.2.0,M11.1.0", 2024}, {"UTC0", 2024}};
  for (const auto& c : cases) {
    ZoneGuard zone(c.zone);
    for (int day = 0; day < 366; ++day) {
      for (int quarter = 0; quarter < 96; ++quarter) {
        std::tm local{};
        local.tm_year = c.year - 1900;
        local.tm_mday = 1 + day;
        local.tm_hour = quarter / 4;
        local.tm_min = quarter % 4 * 15;
        local.tm_isdst = -1;
        std::tm normal = local;
        ::timegm(&normal);  // the calendar date of day `day` of the year
        std::tm asked = local;
        asked.tm_mon = normal.tm_mon;
        asked.tm_mday = normal.tm_mday;
        const std::string text = Rfc822Date(At(c.year, normal.tm_mon + 1, normal.tm_mday,
                                               local.tm_hour, local.tm_min, 0));
        const std::time_t moment = std::mktime(&asked);
        std::tm placed{};
        ASSERT_NE(localtime_r(&moment, &placed), nullptr);
        const long east = placed.tm_gmtoff / 60, magnitude = std::labs(east);
        char want[32];
        std::snprintf(want, sizeof want, "%c%04ld", east < 0 ? '-' : '+', magnitude / 60 * 100 + magnitude % 60);
        ASSERT_EQ(text.substr(text.size() - 5), want) << c.zone << " " << text;
      }
    }
  }
}

}  // namespace
}  // namespace drav


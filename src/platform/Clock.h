#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The wall clock and the time zone. Thread-safe.
namespace keldb::platform {

// A moment as a calendar and a clock show it.
struct CalendarTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Seconds since 1970-01-01 00:00:00 UTC.
int64_t CurrentTime();

// The moment in the system's time zone, as logs and file names show it.
CalendarTime LocalTime(int64_t seconds = CurrentTime());

// When the clocks change each year, in the local time that holds just before the change.
struct TransitionRule {
  int month = 0;       // 0 in a zone without daylight saving.
  int weekday = 0;     // Sunday is 0.
  int occurrence = 0;  // Of that weekday in the month: 1 to 4, or 5 for the last.
  int hour = 0;
};

struct TimeZone {
  int bias = 0;          // In minutes: UTC = local standard time + bias.
  int daylightBias = 0;  // Added to the bias during daylight saving.
  std::string standardName;
  std::string daylightName;
  TransitionRule daylightStart;
  TransitionRule daylightEnd;
};

// The rules that the system's zone (TZ) follows in the current year, worked out once. The reference stays valid until
// the process ends.
const TimeZone& GetTimeZone();

// Puts other rules in the place of the system's, for tests. Without a zone, the system's are worked out anew.
void ReplaceTimeZone(std::optional<TimeZone> zone);

}  // namespace keldb::platform

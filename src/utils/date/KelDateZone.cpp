/*
 * Converts date-times between local time and UTC and decides whether a moment falls in daylight
 * saving. A conversion first asks KelDateIsDaylight, which has the two changes of the value's year
 * worked out from the zone's rules and tests whether the value lies between them; the answer then
 * selects the bias to add or subtract. Value and changes must be in the same form, both local or
 * both UTC, when they are compared. No state is kept here: the zone is fetched from the platform
 * whenever it is needed.
 */
#include "utils/date/KelDateZone.h"

#include <utility>

#include "platform/Clock.h"

namespace keldb::kelDate {
namespace {

// Starts at the first of the month and moves on to the wanted weekday. For the second Sunday of
// March 2024, whose first is a Friday, (0 - 5 + 7) % 7 + 7 = 9 days lead to 10 March.
bool FindTransition(int year, const platform::TransitionRule& rule, KelDateTimeDataType& moment, bool throwOnError) {
  if (!KelDateSetDateParts(moment, year, rule.month, 1, true, throwOnError) ||
      !KelDateSetTimeParts(moment, rule.hour, 0, 0, true, throwOnError)) {
    return false;
  }
  const int firstWeekday = KelDateDayOfWeek(moment, WeekStart::kSunday) - 1;
  int days = (rule.weekday - firstWeekday + 7) % 7 + 7 * (rule.occurrence - 1);
  // Occurrence 5 means the last one. In October 2024 the fifth Sunday would be 33 days on, past
  // the month's 31, so 26 days lead to 27 October.
  if (days >= KelDateDaysInMonth(year, rule.month)) days -= 7;
  KelDateAddDays(moment, days);
  return true;
}

// The start belongs to the period and the end does not. When the start is later than the end, the
// period runs over the new year: from October to April, January is inside and June outside.
template <class Moment>
bool InPeriod(Moment moment, Moment start, Moment end) {
  return start <= end ? start <= moment && moment < end : start <= moment || moment < end;
}

int Bias(bool daylight) {
  const platform::TimeZone& zone = platform::GetTimeZone();
  return zone.bias + (daylight ? zone.daylightBias : 0);
}

int OffsetHours(bool daylight, int* minutes, bool negate) {
  const int offset = negate ? -Bias(daylight) : Bias(daylight);
  if (minutes != nullptr) *minutes = offset;
  // The division cuts towards zero: an offset of -330 minutes answers -5, and only `minutes` has
  // the rest.
  return offset / 60;
}

}  // namespace

bool KelDateWin32GetTimeZone(KelDateTimeZone& zone) {
  const platform::TimeZone& system = platform::GetTimeZone();
  zone = {.bias = static_cast<int16_t>(system.bias),
          .daylightBias = static_cast<int16_t>(system.daylightBias),
          .standardName = system.standardName,
          .daylightName = system.daylightName,
          .loaded = true};
  return true;
}

bool KelDateGetDaylightDates(int year, KelDateTimeDataType& start, KelDateTimeDataType& end, bool toUtc,
                             bool throwOnError) {
  const platform::TimeZone& zone = platform::GetTimeZone();
  if (!FindTransition(year, zone.daylightStart, start, throwOnError) ||
      !FindTransition(year, zone.daylightEnd, end, throwOnError)) {
    return false;
  }
  // Each change is given on the clock that runs until then: the start in standard time, the end in
  // daylight time. With both biases at -60, a start at 02:00 and an end at 03:00 are both 01:00
  // UTC.
  if (toUtc) {
    KelDateAddMinutes(start, Bias(false));
    KelDateAddMinutes(end, Bias(true));
  }
  return true;
}

// Daylight saving is decided on the local clock before the shift. A local time in the hour that
// repeats at the end of daylight saving counts as daylight time.
KelDateTimeDataType KelDateLocalToUtc(KelDateTimeDataType value, bool throwOnError) {
  if (!KelDateIsNullDateTime(value)) KelDateAddMinutes(value, Bias(KelDateIsDaylight(value, true, throwOnError)));
  return value;
}

KelDateTimeDataType KelDateUtcToLocal(KelDateTimeDataType value, bool throwOnError) {
  if (!KelDateIsNullDateTime(value)) KelDateSubMinutes(value, Bias(KelDateIsDaylight(value, false, throwOnError)));
  return value;
}

// Without a time of day, the whole day of the start counts as daylight saving and the whole day of
// the end does not.
bool KelDateIsDaylight(const KelDateDataType& value, bool throwOnError) {
  KelDateTimeDataType start;
  KelDateTimeDataType end;
  return !KelDateIsNullDate(value) && KelDateGetDaylightDates(value.year(), start, end, false, throwOnError) &&
         InPeriod(value.date, start.date, end.date);
}

bool KelDateIsDaylight(const KelDateTimeDataType& value, bool local, bool throwOnError) {
  KelDateTimeDataType start;
  KelDateTimeDataType end;
  return !KelDateIsNullDateTime(value) && KelDateGetDaylightDates(value.year(), start, end, !local, throwOnError) &&
         InPeriod(std::pair(value.date, value.time), std::pair(start.date, start.time), std::pair(end.date, end.time));
}

int KelDateZoneOffsetHours(const KelDateDataType& value, int* minutes, bool negate, bool throwOnError) {
  return KelDateIsNullDate(value) ? 0 : OffsetHours(KelDateIsDaylight(value, throwOnError), minutes, negate);
}

int KelDateZoneOffsetHours(const KelDateTimeDataType& value, int* minutes, bool negate, bool local, bool throwOnError) {
  return KelDateIsNullDateTime(value) ? 0 : OffsetHours(KelDateIsDaylight(value, local, throwOnError), minutes, negate);
}

}  // namespace keldb::kelDate

/*
 * Moves dates between packed records, seconds since 1970, `tm` and file times. Seconds are the
 * hub: records are reached by adding seconds to Epoch() and left by measuring the distance from
 * it, while file times differ from that count only by a fixed offset and a factor. Conversions
 * that answer a record signal failure with the Failed() value, those that fill an argument with
 * false or an exception.
 */
#include "utils/date/KelDateConversions.h"

#include <utility>

#include "platform/SystemError.h"
#include "utils/date/KelDateZone.h"
#include "utils/error/KelExcept.h"

namespace keldb::kelDate {
namespace {

constexpr int64_t kTicksPerMillisecond = 10'000;
constexpr int64_t kTicksPerSecond = 1000 * kTicksPerMillisecond;
// 369 years with 89 leap days make 134,774 days of 86,400 seconds.
constexpr int64_t kSecondsFrom1601To1970 = 11'644'473'600;

KelDateTimeDataType AtMidnight(int32_t date) {
  KelDateTimeDataType value;
  value.date = date;
  return value;
}

KelDateTimeDataType Epoch() { return AtMidnight(19700101); }

KelDateTimeDataType Failed() {
  KelDateTimeDataType value = AtMidnight(kFailedDate);
  value.time = kFailedDate;
  return value;
}

// The year test also turns away the null value, whose year is 0.
bool IsValidSince(int firstYear, const KelDateTimeDataType& value) {
  return value.year() >= firstYear && KelDateValidateDateNumber(value.date) && KelDateValidateTimeNumber(value.time);
}

bool NoCounterpart(bool throwOnError) {
  if (throwOnError) Throw<KelExceptSys>(platform::kInvalidParameter);
  return false;
}

}  // namespace

bool KelDateSetNumber(KelDateDataType& value, int32_t number) {
  // The record's own accessors split the number: 20240315 gives 2024, 3 and 15.
  // KelDateSetDateParts then decides whether they make a date.
  const KelDateTimeDataType given = AtMidnight(number);
  return KelDateSetDateParts(value, given.year(), given.month(), given.day());
}

bool KelDateCheckNumber(double number, bool throwOnError) {
  // Tests the range, not the parts: 20241399000000 passes although there is no month 13. NaN fails
  // each comparison and is refused.
  if (number == 0 || (number >= 10101.0 && number <= 99991231235959.0)) return true;
  if (throwOnError) throw KelExceptDateTime(kInvalidDateTime, StrVector(number));
  return false;
}

KelDateTimeDataType KelDateFromSeconds(int64_t seconds) {
  KelDateTimeDataType value = Epoch();
  KelDateAddSeconds(value, seconds);
  return value;
}

KelDateTimeDataType KelDateFromTimeT(int32_t seconds) {
  // The first second of 1970 therefore cannot be expressed here; KelDateFromSeconds(0) gives it.
  if (seconds == 0) return {};
  return seconds < 0 ? Failed() : KelDateFromSeconds(seconds);
}

KelDateTimeDataType KelDateFromTm(const std::tm& parts) {
  KelDateTimeDataType value;
  // `tm` counts years from 1900 and months from 0, so 124, 0, 31 is 31 January 2024. If only the
  // time is bad, the date is already set, which is why the whole value is replaced by Failed().
  const bool valid = KelDateSetDateParts(value, parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday) &&
                     KelDateSetTimeParts(value, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return valid ? value : Failed();
}

bool KelDateToTm(const KelDateDataType& value, std::tm& parts) {
  return KelDateTimeToTm(AtMidnight(value.date), parts);
}

bool KelDateTimeToTm(const KelDateTimeDataType& value, std::tm& parts) {
  parts = {};
  if (!IsValidSince(1900, value)) return false;
  parts.tm_year = value.year() - 1900;
  parts.tm_mon = value.month() - 1;
  parts.tm_mday = value.day();
  parts.tm_hour = value.hour();
  parts.tm_min = value.minute();
  parts.tm_sec = value.second();
  parts.tm_isdst = KelDateIsDaylight(value, false, false) ? 1 : 0;
  return true;
}

int32_t KelDateToTimeT(const KelDateDataType& value) { return KelDateTimeToTimeT(AtMidnight(value.date)); }

int32_t KelDateTimeToTimeT(const KelDateTimeDataType& value) {
  // Must come before the year test, which would answer -1 for the null value.
  if (KelDateIsNullDateTime(value)) return 0;
  if (!IsValidSince(1970, value)) return -1;
  const int64_t seconds = KelDateSecondsBetween(Epoch(), value);
  // The last moment that fits is 03:14:07 on 19 January 2038; a second later gives -1.
  return std::in_range<int32_t>(seconds) ? static_cast<int32_t>(seconds) : -1;
}

SystemTime KelDateToSystemTime(const KelDateTimeDataType& value) {
  return {.year = static_cast<uint16_t>(value.year()),
          .month = static_cast<uint16_t>(value.month()),
          .day = static_cast<uint16_t>(value.day()),
          .hour = static_cast<uint16_t>(value.hour()),
          .minute = static_cast<uint16_t>(value.minute()),
          .second = static_cast<uint16_t>(value.second())};
}

KelDateTimeDataType KelDateFromSystemTime(const SystemTime& time) {
  KelDateTimeDataType value;
  // Parts are taken unchecked, so a caller that needs a real date validates first, as
  // KelDateSystemTimeToFileTime does.
  KelDateSetDateParts(value, time.year, time.month, time.day, false);
  KelDateSetTimeParts(value, time.hour, time.minute, time.second, false);
  return value;
}

// The 64-bit constant widens the sum before the multiplication. Even the lowest int32_t leaves it
// positive, so the unsigned result is exact.
uint64_t KelDateTimeTToFileTime(int32_t seconds) { return (seconds + kSecondsFrom1601To1970) * kTicksPerSecond; }

int32_t KelDateFileTimeToTimeT(uint64_t fileTime) {
  return static_cast<int32_t>((fileTime - KelDateTimeTToFileTime(0)) / kTicksPerSecond);
}

bool KelDateFileTimeToSystemTime(uint64_t fileTime, SystemTime& time, bool throwOnError) {
  // The arithmetic below is signed, because moments before 1970 become negative seconds: file time
  // 0 turns into -11,644,473,600, the start of 1601. `time` is untouched on refusal.
  if (!std::in_range<int64_t>(fileTime)) return NoCounterpart(throwOnError);
  const auto ticks = static_cast<int64_t>(fileTime);
  const KelDateTimeDataType value = KelDateFromSeconds(ticks / kTicksPerSecond - kSecondsFrom1601To1970);
  time = KelDateToSystemTime(value);
  // KelDateDayOfWeek counts from 1, SystemTime from 0.
  time.dayOfWeek = static_cast<uint16_t>(KelDateDayOfWeek(value, WeekStart::kSunday) - 1);
  // The seconds above drop the fraction, so it is taken from the ticks: 15,000,000 ticks are 1,500
  // milliseconds, which leaves 500.
  time.milliseconds = static_cast<uint16_t>(ticks / kTicksPerMillisecond % 1000);
  return true;
}

bool KelDateSystemTimeToFileTime(const SystemTime& time, uint64_t& fileTime, bool throwOnError) {
  // From 1601 on the sum below cannot be negative, as the unsigned file time requires.
  if (time.year < 1601 || !KelDateValidateDate(time.year, time.month, time.day) ||
      !KelDateValidateTime(time.hour, time.minute, time.second) || time.milliseconds > 999) {
    return NoCounterpart(throwOnError);
  }
  const int64_t seconds = KelDateSecondsBetween(Epoch(), KelDateFromSystemTime(time)) + kSecondsFrom1601To1970;
  fileTime = seconds * kTicksPerSecond + time.milliseconds * kTicksPerMillisecond;
  return true;
}

bool KelDateTimeTToSystemTime(int32_t seconds, SystemTime& time, bool throwOnError) {
  // Every int32_t count gives a file time well inside the signed range, so the refusal there is
  // not met on this road.
  return KelDateFileTimeToSystemTime(KelDateTimeTToFileTime(seconds), time, throwOnError);
}

bool KelDateSystemTimeToTimeT(const SystemTime& time, int32_t& seconds, bool throwOnError) {
  uint64_t fileTime = 0;
  // `seconds` is written only after the parts have passed the checks on the way to a file time.
  if (!KelDateSystemTimeToFileTime(time, fileTime, throwOnError)) return false;
  seconds = KelDateFileTimeToTimeT(fileTime);
  return true;
}

}  // namespace keldb::kelDate

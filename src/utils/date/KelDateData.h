#pragma once

#include <cstdint>

// Dates and times as decimal numbers, and the rules of the Gregorian calendar. With `throwOnError` a refused value
// raises KelExceptDateTime; otherwise the answer is false. Only validation checks ranges.
namespace keldb::kelDate {

// In both the date and the time, marks a conversion that failed.
inline constexpr int32_t kFailedDate = -1;

struct KelDateDataType {
  KelDateDataType() = default;
  KelDateDataType(const KelDateDataType&) = default;
  KelDateDataType& operator=(const KelDateDataType&) = default;
  virtual ~KelDateDataType() = default;  // The formatter asks a value at run time whether it has a time of day.

  int year() const { return date / 10000; }
  int month() const { return date / 100 % 100; }
  int day() const { return date % 100; }

  int32_t date = 0;   // YYYYMMDD; 0 is the null date.
  bool leap = false;  // Whether the year is a leap year.
};

struct KelDateTimeDataType : KelDateDataType {
  int hour() const { return time / 10000; }
  int minute() const { return time / 100 % 100; }
  int second() const { return time % 100; }
  int secondOfDay() const { return (hour() * 60 + minute()) * 60 + second(); }

  int32_t time = 0;  // HHMMSS. The value is null when both date and time are 0.
};

// Which day a week starts with, and so which is number 1.
enum class WeekStart { kMonday = 0, kSunday = 1, kSystemLocale = 2, kUserLocale = 3 };

// Which week of a year is number 1. Days before it are in week 0.
enum class FirstWeek { kContainsJanuary1 = 0, kFullWeek = 1, kFourDays = 2, kSystemLocale = 3, kUserLocale = 4 };

bool KelDateIsLeapYear(int year);
int KelDateDaysInYear(int year);

// 0 for a month that is none, such as that of the null date.
int KelDateDaysInMonth(int year, int month);

int KelDateSumMonthDays(int year, int firstMonth, int lastMonth);

// Years run from 1 to 9999, and the null date is valid. The code names the first part that is refused.
bool KelDateValidateDate(int year, int month, int day, bool throwOnError = false);
bool KelDateValidateTime(int hour, int minute, int second, bool throwOnError = false);
bool KelDateValidateDateNumber(int32_t date, bool throwOnError = false);
bool KelDateValidateTimeNumber(int32_t time, bool throwOnError = false);

// A refused value leaves the record as it was.
bool KelDateSetDateParts(KelDateDataType& value, int year, int month, int day, bool validate = true,
                         bool throwOnError = false);
bool KelDateSetTimeParts(KelDateTimeDataType& value, int hour, int minute, int second, bool validate = true,
                         bool throwOnError = false);

// Both always write the parts, and answer whether they are valid.
bool KelDateGetDateParts(const KelDateDataType& value, int16_t& year, int16_t& month, int16_t& day);
bool KelDateGetTimeParts(const KelDateTimeDataType& value, int16_t& hour, int16_t& minute, int16_t& second);

inline bool KelDateIsNullDate(const KelDateDataType& value) { return value.date == 0; }
inline bool KelDateIsNullDateTime(const KelDateTimeDataType& value) { return value.date == 0 && value.time == 0; }

// A negative count moves the other way. The null date stays null, and a time of day beside it wraps around. Years and
// months leave the day alone even when the new month is shorter; adding days, even 0, carries the excess over.
void KelDateAddYears(KelDateDataType& value, int64_t count);
void KelDateAddMonths(KelDateDataType& value, int64_t count);
void KelDateAddDays(KelDateDataType& value, int64_t count);
void KelDateAddHours(KelDateTimeDataType& value, int64_t count);
void KelDateAddMinutes(KelDateTimeDataType& value, int64_t count);
void KelDateAddSeconds(KelDateTimeDataType& value, int64_t count);
void KelDateSubYears(KelDateDataType& value, int64_t count);
void KelDateSubMonths(KelDateDataType& value, int64_t count);
void KelDateSubDays(KelDateDataType& value, int64_t count);
void KelDateSubHours(KelDateTimeDataType& value, int64_t count);
void KelDateSubMinutes(KelDateTimeDataType& value, int64_t count);
void KelDateSubSeconds(KelDateTimeDataType& value, int64_t count);

// Moves by the years, months and days that the parts of `interval` count. A day that the new month lacks is carried
// into the next month when adding, and cut down when subtracting.
void KelDateAddDateInterval(KelDateDataType& value, const KelDateDataType& interval);
void KelDateSubDateInterval(KelDateDataType& value, const KelDateDataType& interval);

// Whether the whole years in a count of months keep the value within the years 0 to 9999.
bool KelDateMonthsFit(const KelDateDataType& value, int64_t count);

// Cuts the day down to the length of its month, and answers it.
int KelDateClampDay(KelDateDataType& value);

int KelDateCentury(const KelDateDataType& value);
int KelDateDayOfYear(const KelDateDataType& value);

// A day that the year does not have raises kInvalidDay.
KelDateDataType KelDateFromDayOfYear(int year, int day);

// The boundaries of the unit that lie on the way from a to b; negative when b is earlier.
int32_t KelDateYearsBetween(const KelDateDataType& a, const KelDateDataType& b);
int32_t KelDateMonthsBetween(const KelDateDataType& a, const KelDateDataType& b);
int32_t KelDateDaysBetween(const KelDateDataType& a, const KelDateDataType& b);
int64_t KelDateHoursBetween(const KelDateTimeDataType& a, const KelDateTimeDataType& b);
int64_t KelDateMinutesBetween(const KelDateTimeDataType& a, const KelDateTimeDataType& b);
int64_t KelDateSecondsBetween(const KelDateTimeDataType& a, const KelDateTimeDataType& b);

// 1 to 7. Both answer -1 for a date that is null or not valid.
int KelDateDayOfWeek(const KelDateDataType& value, WeekStart start);
int KelDateWeekOfYear(const KelDateDataType& value, FirstWeek rule, WeekStart start);

KelDateDataType KelDateFirstDayOfWeek(const KelDateDataType& value, WeekStart start);

}  // namespace keldb::kelDate

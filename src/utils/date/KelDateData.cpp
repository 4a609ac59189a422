#include "utils/date/KelDateData.h"

#include <algorithm>
#include <utility>

#include "utils/date/KelDateLocale.h"
#include "utils/date/KelDateMask.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Format.h"

namespace keldb::kelDate {
namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

int32_t Compose(int64_t first, int64_t second, int64_t third) {
  const int64_t number = first * 10000 + second * 100 + third;
  return std::in_range<int32_t>(number) ? static_cast<int32_t>(number) : kFailedDate;
}

void SetDate(KelDateDataType& value, int64_t year, int64_t month, int64_t day) {
  value.date = Compose(year, month, day);
  value.leap = value.date != 0 && KelDateIsLeapYear(value.year());
}

// The null date and a failed one have no month, and arithmetic leaves them alone.
bool HasMonth(const KelDateDataType& value) { return value.month() >= 1 && value.month() <= 12; }

int64_t DaysBeforeYear(int64_t year) {
  const int64_t past = year - 1;
  return 365 * past + FloorDiv(past, 4) - FloorDiv(past, 100) + FloorDiv(past, 400);
}

// 1 January of the year 1, a Monday, is day 1.
int64_t DayNumber(const KelDateDataType& value) { return DaysBeforeYear(value.year()) + KelDateDayOfYear(value); }

void SetDayNumber(KelDateDataType& value, int64_t number) {
  constexpr int64_t kDaysIn400Years = 146097;
  int64_t year = FloorDiv(number * 400, kDaysIn400Years);  // At most two years early.
  while (DaysBeforeYear(year + 1) < number) ++year;
  int64_t day = number - DaysBeforeYear(year);
  const int yearInCycle = static_cast<int>(FloorMod(year, 400));
  int month = 1;
  for (; day > KelDateDaysInMonth(yearInCycle, month); ++month) day -= KelDateDaysInMonth(yearInCycle, month);
  SetDate(value, year, month, day);
}

int64_t UnitsBetween(const KelDateTimeDataType& a, const KelDateTimeDataType& b, int64_t unit) {
  return (DayNumber(b) - DayNumber(a)) * (kDay / unit) + b.secondOfDay() / unit - a.secondOfDay() / unit;
}

ResultCode DateFault(int year, int month, int day) {
  if (year == 0 && month == 0 && day == 0) return kOk;
  if (year < 1 || year > 9999) return kInvalidYear;
  if (month < 1 || month > 12) return kInvalidMonth;
  return day < 1 || day > KelDateDaysInMonth(year, month) ? kInvalidDay : kOk;
}

ResultCode TimeFault(int hour, int minute, int second) {
  if (hour < 0 || hour > 23) return kInvalidHour;
  if (minute < 0 || minute > 59) return kInvalidMinute;
  return second < 0 || second > 59 ? kInvalidSecond : kOk;
}

[[noreturn]] void Refuse(ResultCode code, const KelDateDataType& value, const std::string& mask) {
  std::string text;
  KelDateStrftime(value, mask, text);
  throw KelExceptDateTime(code, StrVector(text));
}

// Monday is 1.
int FirstDayOf(WeekStart start) {
  if (start == WeekStart::kMonday) return 1;
  if (start == WeekStart::kSunday) return 7;
  return KelDateGetDefaultLocaleInfo(start != WeekStart::kSystemLocale).firstDayOfWeek;
}

}  // namespace

bool KelDateIsLeapYear(int year) { return year % 400 == 0 || (year % 100 != 0 && year % 4 == 0); }

int KelDateDaysInYear(int year) { return KelDateIsLeapYear(year) ? 366 : 365; }

int KelDateDaysInMonth(int year, int month) {
  constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && KelDateIsLeapYear(year) ? 29 : kLengths[month - 1];
}

int KelDateSumMonthDays(int year, int firstMonth, int lastMonth) {
  int days = 0;
  for (int month = firstMonth; month <= std::min(lastMonth, 12); ++month) days += KelDateDaysInMonth(year, month);
  return days;
}

bool KelDateValidateDate(int year, int month, int day, bool throwOnError) {
  const ResultCode fault = DateFault(year, month, day);
  if (fault == kOk || !throwOnError) return fault == kOk;
  KelDateDataType refused;
  SetDate(refused, year, month, day);
  Refuse(fault, refused, KelDateLocaleDateMask(false));
}

bool KelDateValidateTime(int hour, int minute, int second, bool throwOnError) {
  const ResultCode fault = TimeFault(hour, minute, second);
  if (fault == kOk || !throwOnError) return fault == kOk;
  KelDateTimeDataType refused;
  refused.time = Compose(hour, minute, second);
  Refuse(fault, refused, KelDateLocaleTimeMask(true));
}

bool KelDateValidateDateNumber(int32_t date, bool throwOnError) {
  return KelDateValidateDate(date / 10000, date / 100 % 100, date % 100, throwOnError);
}

bool KelDateValidateTimeNumber(int32_t time, bool throwOnError) {
  return KelDateValidateTime(time / 10000, time / 100 % 100, time % 100, throwOnError);
}

bool KelDateSetDateParts(KelDateDataType& value, int year, int month, int day, bool validate, bool throwOnError) {
  if (validate && !KelDateValidateDate(year, month, day, throwOnError)) return false;
  SetDate(value, year, month, day);
  return true;
}

bool KelDateSetTimeParts(KelDateTimeDataType& value, int hour, int minute, int second, bool validate,
                         bool throwOnError) {
  if (validate && !KelDateValidateTime(hour, minute, second, throwOnError)) return false;
  value.time = Compose(hour, minute, second);
  return true;
}

bool KelDateGetDateParts(const KelDateDataType& value, int16_t& year, int16_t& month, int16_t& day) {
  year = static_cast<int16_t>(value.year());
  month = static_cast<int16_t>(value.month());
  day = static_cast<int16_t>(value.day());
  return KelDateValidateDateNumber(value.date);
}

bool KelDateGetTimeParts(const KelDateTimeDataType& value, int16_t& hour, int16_t& minute, int16_t& second) {
  hour = static_cast<int16_t>(value.hour());
  minute = static_cast<int16_t>(value.minute());
  second = static_cast<int16_t>(value.second());
  return KelDateValidateTimeNumber(value.time);
}

void KelDateAddYears(KelDateDataType& value, int64_t count) { KelDateAddMonths(value, 12 * count); }

void KelDateAddMonths(KelDateDataType& value, int64_t count) {
  if (!HasMonth(value)) return;
  const int64_t months = value.month() - 1 + count;
  SetDate(value, value.year() + FloorDiv(months, 12), FloorMod(months, 12) + 1, value.day());
}

void KelDateAddDays(KelDateDataType& value, int64_t count) {
  if (count < 0) return KelDateSubDays(value, -count);
  if (HasMonth(value)) SetDayNumber(value, DayNumber(value) + count);
}

void KelDateAddHours(KelDateTimeDataType& value, int64_t count) { KelDateAddSeconds(value, count * kHour); }

void KelDateAddMinutes(KelDateTimeDataType& value, int64_t count) { KelDateAddSeconds(value, count * kMinute); }

void KelDateAddSeconds(KelDateTimeDataType& value, int64_t count) {
  if (value.date == kFailedDate) return;
  const int64_t total = value.secondOfDay() + count;
  const int64_t second = FloorMod(total, kDay);
  value.time = Compose(second / kHour, second / kMinute % 60, second % 60);
  if (second != total) KelDateAddDays(value, FloorDiv(total, kDay));
}

void KelDateSubYears(KelDateDataType& value, int64_t count) { KelDateAddYears(value, -count); }

void KelDateSubMonths(KelDateDataType& value, int64_t count) { KelDateAddMonths(value, -count); }

void KelDateSubDays(KelDateDataType& value, int64_t count) {
  if (count < 0) return KelDateAddDays(value, -count);
  if (!HasMonth(value)) return;
  if (count < value.day()) {
    value.date -= static_cast<int32_t>(count);
  } else {
    SetDayNumber(value, DayNumber(value) - count);
  }
}

void KelDateSubHours(KelDateTimeDataType& value, int64_t count) { KelDateAddHours(value, -count); }

void KelDateSubMinutes(KelDateTimeDataType& value, int64_t count) { KelDateAddMinutes(value, -count); }

void KelDateSubSeconds(KelDateTimeDataType& value, int64_t count) { KelDateAddSeconds(value, -count); }

void KelDateAddDateInterval(KelDateDataType& value, const KelDateDataType& interval) {
  KelDateAddMonths(value, 12 * interval.year() + interval.month());
  KelDateAddDays(value, interval.day());
}

void KelDateSubDateInterval(KelDateDataType& value, const KelDateDataType& interval) {
  KelDateSubMonths(value, 12 * interval.year() + interval.month());
  KelDateClampDay(value);
  KelDateSubDays(value, interval.day());
}

bool KelDateMonthsFit(const KelDateDataType& value, int64_t count) {
  const int64_t year = value.year() + count / 12;
  return year >= 0 && year <= 9999;
}

int KelDateClampDay(KelDateDataType& value) {
  if (HasMonth(value)) value.date -= std::max(0, value.day() - KelDateDaysInMonth(value.year(), value.month()));
  return value.day();
}

int KelDateCentury(const KelDateDataType& value) { return value.year() / 100; }

int KelDateDayOfYear(const KelDateDataType& value) {
  return KelDateSumMonthDays(value.year(), 1, value.month() - 1) + value.day();
}

KelDateDataType KelDateFromDayOfYear(int year, int day) {
  if (day < 1 || day > KelDateDaysInYear(year)) {
    throw KelExceptDateTime(kInvalidDay, StrVector(FormatStr("%d, %d", year, day)));
  }
  KelDateDataType value;
  SetDayNumber(value, DaysBeforeYear(year) + day);
  return value;
}

int32_t KelDateYearsBetween(const KelDateDataType& a, const KelDateDataType& b) { return b.year() - a.year(); }

int32_t KelDateMonthsBetween(const KelDateDataType& a, const KelDateDataType& b) {
  return 12 * KelDateYearsBetween(a, b) + b.month() - a.month();
}

int32_t KelDateDaysBetween(const KelDateDataType& a, const KelDateDataType& b) {
  return static_cast<int32_t>(DayNumber(b) - DayNumber(a));
}

int64_t KelDateHoursBetween(const KelDateTimeDataType& a, const KelDateTimeDataType& b) {
  return UnitsBetween(a, b, kHour);
}

int64_t KelDateMinutesBetween(const KelDateTimeDataType& a, const KelDateTimeDataType& b) {
  return UnitsBetween(a, b, kMinute);
}

int64_t KelDateSecondsBetween(const KelDateTimeDataType& a, const KelDateTimeDataType& b) {
  return UnitsBetween(a, b, 1);
}

int KelDateDayOfWeek(const KelDateDataType& value, WeekStart start) {
  if (KelDateIsNullDate(value) || !KelDateValidateDateNumber(value.date)) return -1;
  return static_cast<int>(FloorMod(DayNumber(value) - FirstDayOf(start), 7)) + 1;
}

int KelDateWeekOfYear(const KelDateDataType& value, FirstWeek rule, WeekStart start) {
  const int weekday = KelDateDayOfWeek(value, start);
  if (weekday < 0) return -1;
  if (rule == FirstWeek::kSystemLocale || rule == FirstWeek::kUserLocale) {
    rule = KelDateGetDefaultLocaleInfo(rule == FirstWeek::kUserLocale).firstWeek;
  }
  const int daysPast = KelDateDayOfYear(value) - 1;
  const int64_t daysInOldYear = FloorMod(weekday - 1 - daysPast, 7);  // Of the week that holds 1 January.
  const bool thatWeekIsFirst = daysInOldYear == 0 || rule == FirstWeek::kContainsJanuary1 ||
                               (rule == FirstWeek::kFourDays && daysInOldYear <= 3);
  return static_cast<int>((daysPast + daysInOldYear) / 7) + (thatWeekIsFirst ? 1 : 0);
}

KelDateDataType KelDateFirstDayOfWeek(const KelDateDataType& value, WeekStart start) {
  KelDateDataType first = value;
  KelDateSubDays(first, std::max(0, KelDateDayOfWeek(value, start) - 1));
  return first;
}

}  // namespace keldb::kelDate

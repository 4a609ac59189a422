#include "utils/date/KelDateTime.h"

#include <utility>

#include "utils/date/KelDateMask.h"
#include "utils/date/KelDateZone.h"
#include "utils/error/KelExcept.h"

namespace keldb::kelDate {

KelDateTime::KelDateTime(const KelDateTime& other) : value_(other.GetData()) {}

KelDateTime::KelDateTime(const KelDate& date) { SetDate(date, true); }

KelDateTime::KelDateTime(int year, int month, int day, bool local) { SetDate(KelDate(year, month, day), local); }

KelDateTime::KelDateTime(int year, int month, int day, int hour, int minute, int second, bool local) {
  if (Set(year, month, day, hour, minute, second, local)) return;
  KelDateTimeDataType refused;
  KelDateSetDateParts(refused, year, month, day, false);
  KelDateSetTimeParts(refused, hour, minute, second, false);
  const std::string mask = DefaultDateTimeMask(false, true);
  Throw<KelExceptDateTime>(kInvalidDate, KelDateFormatDateTime(refused, mask, IfInvalid::kFormat));
}

KelDateTime& KelDateTime::operator=(const KelDateTime& other) {
  return this == &other ? *this : *this = other.GetData();
}

KelDateTime& KelDateTime::operator=(const KelDate& date) {
  Clear().SetDate(date, true);
  return *this;
}

KelDateTime& KelDateTime::operator=(const KelDateTimeDataType& data) {
  Store(data, false);
  return *this;
}

const KelDateTimeDataType& KelDateTime::Loaded() const {
  if (!Load()) Throw<KelExceptDateTime>(kInvalidDate, value_.date);
  return value_;
}

KelDateTimeDataType KelDateTime::Shown(bool local) const { return local ? KelDateUtcToLocal(value_) : value_; }

bool KelDateTime::Store(const KelDateTimeDataType& value, bool local) {
  value_ = local ? KelDateLocalToUtc(value) : value;
  return StoreHook();
}

bool KelDateTime::IsNull() const { return !Load() || KelDateIsNullDateTime(value_); }

bool KelDateTime::IsValid(bool throwOnError) const {
  return Load() && KelDateValidateDateNumber(value_.date, throwOnError) &&
         KelDateValidateTimeNumber(value_.time, throwOnError);
}

KelDateTime& KelDateTime::Clear() { return *this = KelDateTimeDataType(); }

bool KelDateTime::Set(int year, int month, int day, int hour, int minute, int second, bool local) {
  KelDateTimeDataType given;
  return Load() && KelDateSetDateParts(given, year, month, day) && KelDateSetTimeParts(given, hour, minute, second) &&
         Store(given, local);
}

bool KelDateTime::SetDate(int year, int month, int day, bool local) {
  if (!Load()) return false;
  KelDateTimeDataType changed = Shown(local);
  return changed.time != kFailedDate && KelDateSetDateParts(changed, year, month, day) && Store(changed, local);
}

bool KelDateTime::SetDate(const KelDate& date, bool local) {
  int16_t year = 0;
  int16_t month = 0;
  int16_t day = 0;
  return date.Get(year, month, day) && SetDate(year, month, day, local);
}

bool KelDateTime::SetTime(int hour, int minute, int second, bool local) {
  if (!Load()) return false;
  KelDateTimeDataType changed = Shown(local);
  return changed.date != kFailedDate && KelDateSetTimeParts(changed, hour, minute, second) && Store(changed, local);
}

bool KelDateTime::Get(int16_t& year, int16_t& month, int16_t& day, int16_t& hour, int16_t& minute, int16_t& second,
                      bool local) const {
  if (!Load()) return false;
  const KelDateTimeDataType shown = Shown(local);
  const bool dateIsValid = KelDateGetDateParts(shown, year, month, day);
  return KelDateGetTimeParts(shown, hour, minute, second) && dateIsValid;
}

bool KelDateTime::GetDate(int16_t& year, int16_t& month, int16_t& day, bool local) const {
  return Load() && KelDateGetDateParts(Shown(local), year, month, day);
}

bool KelDateTime::GetTime(int16_t& hour, int16_t& minute, int16_t& second, bool local) const {
  return Load() && KelDateGetTimeParts(Shown(local), hour, minute, second);
}

int16_t KelDateTime::GetYear(bool local) const { return static_cast<int16_t>(Load() ? Shown(local).year() : -1); }

int16_t KelDateTime::GetMonth(bool local) const { return static_cast<int16_t>(Load() ? Shown(local).month() : -1); }

int16_t KelDateTime::GetDay(bool local) const { return static_cast<int16_t>(Load() ? Shown(local).day() : -1); }

int16_t KelDateTime::GetHour(bool local) const { return static_cast<int16_t>(Load() ? Shown(local).hour() : -1); }

int16_t KelDateTime::GetMinute(bool local) const { return static_cast<int16_t>(Load() ? Shown(local).minute() : -1); }

int16_t KelDateTime::GetSecond(bool local) const { return static_cast<int16_t>(Load() ? Shown(local).second() : -1); }

KelDateTimeDataType KelDateTime::GetData(bool local) const {
  Load();
  return Shown(local);
}

KelDate KelDateTime::ToKelDate(bool local) const {
  int16_t year = 0;
  int16_t month = 0;
  int16_t day = 0;
  GetDate(year, month, day, local);
  return {year, month, day};
}

bool KelDateTime::IsLeapYear(bool local) const { return Load() && Shown(local).leap; }

KelDateTime& KelDateTime::TruncateTime(bool local) {
  KelDateTimeDataType midnight = Shown(local);
  midnight.time = 0;
  Store(midnight, local);
  return *this;
}

template <class Step>
bool KelDateTime::Move(Step step, int64_t count) {
  if (!Load()) return false;
  step(value_, count);
  KelDateClampDay(value_);
  return StoreHook();
}

bool KelDateTime::AddYears(int32_t count) { return Move(KelDateAddYears, count); }

bool KelDateTime::SubYears(int32_t count) { return Move(KelDateSubYears, count); }

bool KelDateTime::AddMonths(int32_t count) {
  return KelDateMonthsFit(GetData(), count) && Move(KelDateAddMonths, count);
}

bool KelDateTime::SubMonths(int32_t count) {
  return KelDateMonthsFit(GetData(), -int64_t{count}) && Move(KelDateSubMonths, count);
}

bool KelDateTime::AddDays(int32_t count) { return Move(KelDateAddDays, count); }

bool KelDateTime::SubDays(int32_t count) { return Move(KelDateSubDays, count); }

bool KelDateTime::AddHours(int32_t count) { return Move(KelDateAddHours, count); }

bool KelDateTime::SubHours(int32_t count) { return Move(KelDateSubHours, count); }

bool KelDateTime::AddMinutes(int32_t count) { return Move(KelDateAddMinutes, count); }

bool KelDateTime::SubMinutes(int32_t count) { return Move(KelDateSubMinutes, count); }

bool KelDateTime::AddSeconds(int32_t count) { return Move(KelDateAddSeconds, count); }

bool KelDateTime::SubSeconds(int32_t count) { return Move(KelDateSubSeconds, count); }

KelDateTime& KelDateTime::AddInterval(const KelDateTime& interval) {
  if (!Load() || !interval.Load()) return *this;
  const KelDateTimeDataType amounts = interval.value_;  // A copy, since the interval may be this object.
  KelDateAddDateInterval(value_, amounts);
  KelDateAddSeconds(value_, amounts.secondOfDay());
  StoreHook();
  return *this;
}

KelDateTime& KelDateTime::SubInterval(const KelDateTime& interval) {
  if (!Load() || !interval.Load()) return *this;
  const KelDateTimeDataType amounts = interval.value_;
  KelDateSubDateInterval(value_, amounts);
  KelDateSubSeconds(value_, amounts.secondOfDay());
  StoreHook();
  return *this;
}

int32_t KelDateTime::YearsBetween(const KelDateTime& a, const KelDateTime& b) {
  return KelDateYearsBetween(KelDateUtcToLocal(a.Loaded()), KelDateUtcToLocal(b.Loaded()));
}

int32_t KelDateTime::MonthsBetween(const KelDateTime& a, const KelDateTime& b) {
  return KelDateMonthsBetween(KelDateUtcToLocal(a.Loaded()), KelDateUtcToLocal(b.Loaded()));
}

int32_t KelDateTime::DaysBetween(const KelDateTime& a, const KelDateTime& b) {
  return KelDateDaysBetween(KelDateUtcToLocal(a.Loaded()), KelDateUtcToLocal(b.Loaded()));
}

int64_t KelDateTime::HoursBetween(const KelDateTime& a, const KelDateTime& b) {
  return KelDateHoursBetween(KelDateUtcToLocal(a.Loaded()), KelDateUtcToLocal(b.Loaded()));
}

int64_t KelDateTime::MinutesBetween(const KelDateTime& a, const KelDateTime& b) {
  return KelDateMinutesBetween(KelDateUtcToLocal(a.Loaded()), KelDateUtcToLocal(b.Loaded()));
}

int64_t KelDateTime::SecondsBetween(const KelDateTime& a, const KelDateTime& b) {
  return KelDateSecondsBetween(KelDateUtcToLocal(a.Loaded()), KelDateUtcToLocal(b.Loaded()));
}

std::strong_ordering KelDateTime::operator<=>(const KelDateTime& other) const {
  Load();
  other.Load();
  return std::pair(value_.date, value_.time) <=> std::pair(other.value_.date, other.value_.time);
}

int KelDateTime::DaysInMonth(bool local) const {
  if (!Load()) return -1;
  const KelDateTimeDataType shown = Shown(local);
  return KelDateDaysInMonth(shown.year(), shown.month());
}

int KelDateTime::Century() const { return KelDateCentury(value_); }

int KelDateTime::DayOfYear() const { return KelDateDayOfYear(Loaded()); }

bool KelDateTime::SetDayOfYear(int year, int day) {
  static_cast<KelDateDataType&>(value_) = KelDateFromDayOfYear(year, day);
  return StoreHook();
}

int KelDateTime::DayOfWeek(WeekStart start) const { return KelDateDayOfWeek(GetData(), start); }

int KelDateTime::WeekOfYear(FirstWeek rule, WeekStart start) const { return KelDateWeekOfYear(Loaded(), rule, start); }

KelDateTime KelDateTime::FirstDayOfWeek(WeekStart start) const {
  KelDateTimeDataType first = Loaded();
  static_cast<KelDateDataType&>(first) = KelDateFirstDayOfWeek(first, start);
  return KelDateTime(first);
}

bool KelDateTime::IsDaylightSaving(bool throwOnError) const { return KelDateIsDaylight(Loaded(), false, throwOnError); }

int KelDateTime::ZoneOffset(int* minutes, bool negate, bool local) const {
  return KelDateZoneOffsetHours(Loaded(), minutes, negate, local, false);
}

}  // namespace keldb::kelDate

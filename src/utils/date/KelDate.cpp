/*
 * Keeps one date record and wraps the free calendar functions around it. Reading methods mostly
 * call Load() first, so that a derived class can refresh the record through LoadHook. Changing
 * methods work on the record in place and end in StoreHook, which runs only if the steps before it
 * succeeded. A failed load shows up as false, -1, null or kInvalidDate, depending on the method.
 * The constructors fill the record directly or through Parse, and while they run a derived class's
 * hooks are not yet in force.
 */
#include "utils/date/KelDate.h"

#include "platform/Clock.h"
#include "utils/date/KelDateConversions.h"
#include "utils/date/KelDateLocale.h"
#include "utils/date/KelDateMask.h"
#include "utils/date/KelDateTime.h"
#include "utils/date/KelDateZone.h"
#include "utils/error/KelExcept.h"

namespace keldb::kelDate {

// Runs the source's LoadHook through Data(), but no StoreHook for the new object.
KelDate::KelDate(const KelDate& other) : value_(other.Data()) {}

KelDate::KelDate(const KelDateTime& dateTime) : KelDate(dateTime.ToKelDate(true)) {}

KelDate::KelDate(int year, int month, int day) {
  if (!KelDateSetDateParts(value_, year, month, day)) {
    Throw<KelExceptDateTime>(kInvalidDate,
                             KelDateFormatParts(year, month, day, DefaultMask(false), IfInvalid::kFormat));
  }
}

// The result is dropped on purpose: a refused number such as 20240230 leaves the record as it was,
// which here is null. Assigning the same number raises instead.
KelDate::KelDate(int32_t number) { KelDateSetNumber(value_, number); }

KelDate::KelDate(const char* text, const char* mask) {
  // The temporary string from DefaultMask lives until the end of this statement, so its pointer
  // stays good for the whole of Parse.
  Parse(text, mask != nullptr && *mask != '\0' ? mask : DefaultMask(false).c_str());
}

// Assigning the record, not the object, picks the overload that runs StoreHook. Self-assignment
// runs neither hook.
KelDate& KelDate::operator=(const KelDate& other) { return this == &other ? *this : *this = other.Data(); }

KelDate& KelDate::operator=(const KelDateTime& dateTime) { return *this = KelDate(dateTime); }

KelDate& KelDate::operator=(const KelDateDataType& data) {
  value_ = data;
  StoreHook();
  return *this;
}

KelDate& KelDate::operator=(int32_t number) {
  // Raises before the record is touched, so a bad number leaves the old date in place and nothing
  // is stored.
  KelDateValidateDateNumber(number, true);
  SetNumber(number);
  return *this;
}

bool KelDate::IsNull() const { return !Load() || KelDateIsNullDate(value_); }

bool KelDate::IsValid(bool throwOnError) const {
  return Load() && KelDateValidateDateNumber(value_.date, throwOnError);
}

// Goes through the assignment, so that clearing reaches StoreHook too.
KelDate& KelDate::Clear() { return *this = KelDateDataType(); }

bool KelDate::Set(int year, int month, int day) {
  return Load() && KelDateSetDateParts(value_, year, month, day) && StoreHook();
}

bool KelDate::Get(int16_t& year, int16_t& month, int16_t& day) const {
  return Load() && KelDateGetDateParts(value_, year, month, day);
}

int16_t KelDate::GetYear() const { return static_cast<int16_t>(Load() ? value_.year() : -1); }

int16_t KelDate::GetMonth() const { return static_cast<int16_t>(Load() ? value_.month() : -1); }

int16_t KelDate::GetDay() const { return static_cast<int16_t>(Load() ? value_.day() : -1); }

bool KelDate::IsLeapYear() const { return Load() && value_.leap; }

// Ignores a failed load and answers the record as it stands; Loaded() is the variant that raises.
// The reference follows later changes to this object.
const KelDateDataType& KelDate::Data() const {
  Load();
  return value_;
}

const KelDateDataType& KelDate::Loaded() const {
  if (!Load()) Throw<KelExceptDateTime>(kInvalidDate, value_.date);
  return value_;
}

// The shared path of the arithmetic: load, step, clamp, store. The clamp must come before the
// store, so that StoreHook never sees a day beyond the month's end: 20240131 plus one month is
// stored as 20240229.
bool KelDate::Move(void (*step)(KelDateDataType&, int64_t), int64_t count) {
  if (!Load()) return false;
  step(value_, count);
  KelDateClampDay(value_);
  return StoreHook();
}

bool KelDate::AddYears(int32_t count) { return Move(KelDateAddYears, count); }

bool KelDate::SubYears(int32_t count) { return Move(KelDateSubYears, count); }

// The range is tested before Move changes anything. Both Data() and Move load, so LoadHook runs
// twice.
bool KelDate::AddMonths(int32_t count) { return KelDateMonthsFit(Data(), count) && Move(KelDateAddMonths, count); }

bool KelDate::SubMonths(int32_t count) {
  // Negated in 64 bits, because the lowest int32_t, -2147483648, has no positive counterpart in
  // 32.
  return KelDateMonthsFit(Data(), -int64_t{count}) && Move(KelDateSubMonths, count);
}

bool KelDate::AddDays(int32_t count) { return Move(KelDateAddDays, count); }

bool KelDate::SubDays(int32_t count) { return Move(KelDateSubDays, count); }

KelDate& KelDate::operator++() {
  AddDays(1);
  return *this;
}

KelDate& KelDate::operator--() {
  SubDays(1);
  return *this;
}

KelDate& KelDate::operator+=(const KelDateTime& interval) {
  // Both sides must load, or the date stays as it is and nothing is stored. The operator answers
  // the object either way, so the caller does not learn of a failure.
  if (!Load() || !interval.Load()) return *this;
  KelDateAddDateInterval(value_, interval.value_);
  StoreHook();
  return *this;
}

KelDate& KelDate::operator-=(const KelDateTime& interval) {
  if (!Load() || !interval.Load()) return *this;
  KelDateSubDateInterval(value_, interval.value_);
  StoreHook();
  return *this;
}

int32_t KelDate::YearsBetween(const KelDate& a, const KelDate& b) {
  return a.Load() && b.Load() ? KelDateYearsBetween(a.value_, b.value_) : -1;
}

int32_t KelDate::MonthsBetween(const KelDate& a, const KelDate& b) {
  return a.Load() && b.Load() ? KelDateMonthsBetween(a.value_, b.value_) : -1;
}

int32_t KelDate::DaysBetween(const KelDate& a, const KelDate& b) {
  return a.Load() && b.Load() ? KelDateDaysBetween(a.value_, b.value_) : -1;
}

int KelDate::DaysInMonth() const { return KelDateDaysInMonth(value_.year(), value_.month()); }

int KelDate::Century() const { return KelDateCentury(value_); }

int KelDate::DayOfYear() const { return KelDateDayOfYear(Loaded()); }

bool KelDate::SetDayOfYear(int year, int day) {
  value_ = KelDateFromDayOfYear(year, day);
  return StoreHook();
}

// Uses Data(), so a failed load does not raise here as it does in DayOfYear and WeekOfYear.
int KelDate::DayOfWeek(WeekStart start) const { return KelDateDayOfWeek(Data(), start); }

int KelDate::WeekOfYear(FirstWeek rule, WeekStart start) const { return KelDateWeekOfYear(Loaded(), rule, start); }

KelDate KelDate::FirstDayOfWeek(WeekStart start) const { return KelDate(KelDateFirstDayOfWeek(Loaded(), start)); }

bool KelDate::IsDaylightSaving() const { return KelDateIsDaylight(Loaded(), false); }

int KelDate::ZoneOffset(int* minutes, bool negate, bool throwOnError) const {
  return KelDateZoneOffsetHours(Loaded(), minutes, negate, throwOnError);
}

bool KelDate::SetNumber(int32_t number) { return KelDateSetNumber(value_, number) && StoreHook(); }

KelDate& KelDate::SetToday() {
  // The assignment keeps only the date part of the date-time record.
  value_ = KelDateFromSeconds(platform::CurrentTime());
  return *this;
}

bool KelDate::SetTime_t(int32_t seconds, bool local, bool throwOnError) {
  // Converts in a temporary, so that a refused count leaves this date unchanged. The time of day
  // is dropped when the record is copied.
  KelDateTime moment;
  if (!moment.SetTime_t(seconds, local, throwOnError)) return false;
  value_ = moment.value_;
  return StoreHook();
}

int32_t KelDate::ToTime_t() const { return Load() ? KelDateToTimeT(value_) : -1; }

bool KelDate::ToTm(std::tm& parts) const { return Load() && KelDateToTm(value_, parts); }

std::string KelDate::DefaultMask(bool longForm) { return KelDateLocaleDateMask(longForm); }

std::string KelDate::Format(const std::string& mask) const {
  // IsNull() also does the loading, so value_ is fresh by the time it is formatted. A failed load
  // gives empty text, like a null date.
  return IsNull() ? "" : KelDateFormatDate(value_, mask, IfInvalid::kFormat);
}

std::string KelDate::FormatDefault(bool longForm) const { return Format(DefaultMask(longForm)); }

std::string KelDate::FormatPattern(uint16_t parts, bool longForm) const {
  return Format(KelDateLocaleDateMaskParts(parts, longForm));
}

// The present parts are handed to the parser, so one that it does not write keeps its value. Any
// time of day it reads goes to `unused` and is dropped. The record is set only after the whole
// text has parsed, and stored only if the parts make a date.
bool KelDate::Parse(const char* text, const char* mask, bool throwOnError, const char** end) {
  if (!IsValid()) return false;
  auto year = static_cast<uint16_t>(value_.year());
  auto month = static_cast<uint16_t>(value_.month());
  auto day = static_cast<uint16_t>(value_.day());
  uint16_t unused = 0;
  return KelDateParseMask(text, mask, &year, &month, &day, &unused, &unused, &unused, throwOnError, end) &&
         KelDateSetDateParts(value_, year, month, day, true, throwOnError) && StoreHook();
}

std::string KelDate::DayName(bool longForm) const { return KelDateDayName(Loaded(), longForm); }

std::string KelDate::MonthName(bool longForm) const { return KelDateMonthName(Loaded(), longForm); }

}  // namespace keldb::kelDate

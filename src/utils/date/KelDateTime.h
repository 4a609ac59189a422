#pragma once

#include <compare>
#include <cstdint>
#include <ctime>
#include <string>

#include "utils/date/KelDate.h"
#include "utils/date/KelDateData.h"

namespace keldb::kelDate {

// A date with a time of day, null until it is set, and by convention in UTC. Where an operation takes `local`, what is
// given or answered is local time; a null value is never converted.
//
// A subclass can keep the value elsewhere: every read starts with LoadHook and every change ends with StoreHook, unless
// stated. When loading fails the value counts as null: getters answer -1, false or an empty text, and the calendar
// questions raise kInvalidDate. A change that answers a bool answers StoreHook's, and leaves the value alone when its
// input is refused. Errors are KelExceptDateTime unless stated. Not thread-safe.
class KelDateTime {
 public:
  KelDateTime() = default;
  KelDateTime(const KelDateTime& other);
  explicit KelDateTime(const KelDateTimeDataType& data) : value_(data) {}

  // Local midnight of the date.
  explicit KelDateTime(const KelDate& date);

  // Parts that make no date raise kInvalidDate.
  KelDateTime(int year, int month, int day, bool local);
  KelDateTime(int year, int month, int day, int hour, int minute, int second, bool local);

  // From YYYYMMDDhhmmss, and from seconds since 1970. A refused value raises kInvalidData.
  KelDateTime(double number, bool local);
  KelDateTime(int32_t seconds, bool local);

  // Null when the text is refused. Without a mask the locale's short date and long time are read.
  KelDateTime(const char* text, const char* mask, bool local);

  virtual ~KelDateTime() = default;

  KelDateTime& operator=(const KelDateTime& other);
  KelDateTime& operator=(const KelDate& date);
  KelDateTime& operator=(const KelDateTimeDataType& data);
  KelDateTime& operator=(double number);

  virtual bool IsNull() const;
  virtual bool StoreHook() { return true; }
  virtual bool LoadHook() { return true; }

  bool HasValue() const { return !IsNull(); }
  bool IsValid(bool throwOnError = false) const;
  KelDateTime& Clear();

  // Parts.
  bool Set(int year, int month, int day, int hour, int minute, int second, bool local = false);
  bool SetDate(int year, int month, int day, bool local = false);
  bool SetDate(const KelDate& date, bool local = false);
  bool SetTime(int hour, int minute, int second, bool local = false);
  bool Get(int16_t& year, int16_t& month, int16_t& day, int16_t& hour, int16_t& minute, int16_t& second,
           bool local = false) const;
  bool GetDate(int16_t& year, int16_t& month, int16_t& day, bool local = false) const;
  bool GetTime(int16_t& hour, int16_t& minute, int16_t& second, bool local = false) const;
  int16_t GetYear(bool local = false) const;
  int16_t GetMonth(bool local = false) const;
  int16_t GetDay(bool local = false) const;
  int16_t GetHour(bool local = false) const;
  int16_t GetMinute(bool local = false) const;
  int16_t GetSecond(bool local = false) const;
  KelDateTimeDataType GetData(bool local = false) const;
  KelDate ToKelDate(bool local = false) const;
  bool IsLeapYear(bool local = false) const;

  // Back to midnight. Does not load.
  KelDateTime& TruncateTime(bool local = false);

  // Arithmetic on the stored value. Years and months cut the day down to the new month's length. Months are refused
  // when their whole years alone would leave the range of years.
  bool AddYears(int32_t count);
  bool SubYears(int32_t count);
  bool AddMonths(int32_t count);
  bool SubMonths(int32_t count);
  bool AddDays(int32_t count);
  bool SubDays(int32_t count);
  bool AddHours(int32_t count);
  bool SubHours(int32_t count);
  bool AddMinutes(int32_t count);
  bool SubMinutes(int32_t count);
  bool AddSeconds(int32_t count);
  bool SubSeconds(int32_t count);

  // An interval is a value whose parts are amounts, applied from years down to seconds. Adding carries a day that the
  // new month lacks into the next one (31 January + 1 month is 3 March); subtracting cuts it down.
  KelDateTime& AddInterval(const KelDateTime& interval);
  KelDateTime& SubInterval(const KelDateTime& interval);
  KelDateTime operator+(const KelDateTime& interval) const { return KelDateTime(*this).AddInterval(interval); }
  KelDateTime operator-(const KelDateTime& interval) const { return KelDateTime(*this).SubInterval(interval); }

  // The boundaries of the unit that lie on the way from a to b, in local time.
  static int32_t YearsBetween(const KelDateTime& a, const KelDateTime& b);
  static int32_t MonthsBetween(const KelDateTime& a, const KelDateTime& b);
  static int32_t DaysBetween(const KelDateTime& a, const KelDateTime& b);
  static int64_t HoursBetween(const KelDateTime& a, const KelDateTime& b);
  static int64_t MinutesBetween(const KelDateTime& a, const KelDateTime& b);
  static int64_t SecondsBetween(const KelDateTime& a, const KelDateTime& b);

  bool operator==(const KelDateTime& other) const { return (*this <=> other) == 0; }
  std::strong_ordering operator<=>(const KelDateTime& other) const;

  // Calendar questions about the stored date. Century runs no hook.
  int DaysInMonth(bool local = false) const;
  int Century() const;
  int DayOfYear() const;
  bool SetDayOfYear(int year, int day);
  int DayOfWeek(WeekStart start) const;
  int WeekOfYear(FirstWeek rule, WeekStart start) const;
  KelDateTime FirstDayOfWeek(WeekStart start) const;
  bool IsDaylightSaving(bool throwOnError = false) const;

  // UTC minus local time in whole hours, and in `minutes` exactly. Here `local` says that the stored value is local.
  int ZoneOffset(int* minutes = nullptr, bool negate = false, bool local = false) const;

  // The number YYYYMMDDhhmmss, in which databases keep a date-time; 0 is null. Setting does not load, and stores only
  // with `store` or when it clears. A refused number raises kInvalidData with `throwOnError`.
  bool SetNumber(double number, bool store = true, bool local = false, bool throwOnError = false);
  bool SetNumberStored(double number, bool local, bool throwOnError) {
    return SetNumber(number, true, local, throwOnError);
  }
  bool SetNumberChecked(double number, bool store, bool local, bool throwOnError) {
    return SetNumber(number, store, local, throwOnError);
  }
  double ToNumber(bool local = false) const;
  explicit operator double() const { return ToNumber(); }

  // The number YYYYMMDD. Setting runs no hook; getting answers 0 when loading fails.
  bool SetDateNumber(int32_t number, bool local = false, bool keepTime = false);
  int32_t GetDateNumber(bool local = false) const;

  // Seconds since 1970; 0 is null. A negative count raises KelExceptBaseArg with kInvalidData, and a value outside
  // the 32-bit range reads as -1.
  KelDateTime& SetNow();
  KelDateTime& SetTime_t(int32_t seconds);
  bool SetTime_t(int32_t seconds, bool local, bool throwOnError);
  int32_t ToTime_t(bool local = false) const;
  explicit operator int32_t() const { return ToTime_t(); }
  bool ToTm(std::tm& parts) const;

  // The masks of the user's locale. `parts` is a set of DatePart bits (KelDatePattern.h) that the mask is cut down to.
  static std::string DefaultDateMask(bool longForm);
  static std::string DefaultTimeMask(bool longForm);
  static std::string DefaultDateTimeMask(bool longTime, bool longDate);
  static std::string DatePatternMask(uint16_t parts, bool longForm);
  static std::string TimePatternMask(uint16_t parts, bool longForm);
  static std::string PatternMask(uint16_t parts, bool longTime, bool longDate);

  // Text by a mask (KelDateMask.h); empty for a null value.
  std::string Format(const std::string& mask, bool local = false) const;
  std::string FormatDate(bool local, bool longForm) const;
  std::string FormatTime(bool local, bool longForm) const;
  std::string FormatDateTime(bool local, bool longTime, bool longDate) const;
  std::string FormatDatePattern(uint16_t parts, bool local, bool longForm) const;
  std::string FormatTimePattern(uint16_t parts, bool local, bool longForm) const;
  std::string FormatPattern(uint16_t parts, bool local, bool longTime, bool longDate) const;

  // Parts that the mask does not mention keep their values. `end` receives the place after the last conversion.
  bool Parse(const char* text, const char* mask, bool local = false, bool throwOnError = false,
             const char** end = nullptr);

  std::string DayName(bool longForm) const;
  std::string MonthName(bool longForm) const;

 protected:
  // Mutable because loading refreshes it without changing what the object stands for.
  mutable KelDateTimeDataType value_;

 private:
  friend class KelDate;

  bool Load() const { return const_cast<KelDateTime*>(this)->LoadHook(); }
  const KelDateTimeDataType& Loaded() const;
  KelDateTimeDataType Shown(bool local) const;
  bool Store(const KelDateTimeDataType& value, bool local);
  template <class Step>
  bool Move(Step step, int64_t count);
};

}  // namespace keldb::kelDate

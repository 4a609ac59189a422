#pragma once

#include <compare>
#include <cstdint>
#include <ctime>
#include <string>

#include "utils/date/KelDateData.h"

namespace keldb::kelDate {

class KelDateTime;

// A calendar date, null until it is set. It follows the hook protocol and the conventions of KelDateTime.
class KelDate {
 public:
  KelDate() = default;
  KelDate(const KelDate& other);
  explicit KelDate(const KelDateDataType& data) : value_(data) {}

  // The local date.
  explicit KelDate(const KelDateTime& dateTime);

  // Parts that make no date raise kInvalidDate.
  KelDate(int year, int month, int day);

  // Null when the number or the text is refused. Without a mask the locale's short date is read.
  explicit KelDate(int32_t number);
  KelDate(const char* text, const char* mask);

  virtual ~KelDate() = default;

  KelDate& operator=(const KelDate& other);
  KelDate& operator=(const KelDateTime& dateTime);
  KelDate& operator=(const KelDateDataType& data);

  // Raises the code of the part that is not valid.
  KelDate& operator=(int32_t number);

  virtual bool IsNull() const;
  virtual bool StoreHook() { return true; }
  virtual bool LoadHook() { return true; }

  bool HasValue() const { return !IsNull(); }
  bool IsValid(bool throwOnError = false) const;
  KelDate& Clear();

  // Parts.
  bool Set(int year, int month, int day);
  bool Get(int16_t& year, int16_t& month, int16_t& day) const;
  int16_t GetYear() const;
  int16_t GetMonth() const;
  int16_t GetDay() const;
  bool IsLeapYear() const;
  const KelDateDataType& Data() const;

  // Arithmetic. Years and months cut the day down to the new month's length. Months are refused when their whole
  // years alone would leave the range of years.
  bool AddYears(int32_t count);
  bool SubYears(int32_t count);
  bool AddMonths(int32_t count);
  bool SubMonths(int32_t count);
  bool AddDays(int32_t count);
  bool SubDays(int32_t count);

  // Also the postfix forms answer the object itself.
  KelDate& operator++();
  KelDate& operator--();
  KelDate& operator++(int) { return ++*this; }
  KelDate& operator--(int) { return --*this; }

  // Intervals work as in KelDateTime; their time of day is ignored.
  KelDate& operator+=(const KelDateTime& interval);
  KelDate& operator-=(const KelDateTime& interval);
  KelDate operator+(const KelDateTime& interval) const { return KelDate(*this) += interval; }
  KelDate operator-(const KelDateTime& interval) const { return KelDate(*this) -= interval; }

  // -1 when either cannot be loaded.
  static int32_t YearsBetween(const KelDate& a, const KelDate& b);
  static int32_t MonthsBetween(const KelDate& a, const KelDate& b);
  static int32_t DaysBetween(const KelDate& a, const KelDate& b);

  bool operator==(const KelDate& other) const { return GetNumber() == other.GetNumber(); }
  std::strong_ordering operator<=>(const KelDate& other) const { return GetNumber() <=> other.GetNumber(); }

  // Calendar. DaysInMonth and Century run no hook.
  int DaysInMonth() const;
  int Century() const;
  int DayOfYear() const;
  bool SetDayOfYear(int year, int day);
  int DayOfWeek(WeekStart start) const;
  int WeekOfYear(FirstWeek rule, WeekStart start) const;
  KelDate FirstDayOfWeek(WeekStart start) const;
  bool IsDaylightSaving() const;
  int ZoneOffset(int* minutes = nullptr, bool negate = false, bool throwOnError = false) const;

  // The number YYYYMMDD.
  bool SetNumber(int32_t number);
  int32_t GetNumber() const { return Data().date; }
  explicit operator int32_t() const { return GetNumber(); }

  // The current date in UTC. Runs no hook.
  KelDate& SetToday();

  bool SetTime_t(int32_t seconds, bool local = false, bool throwOnError = true);
  int32_t ToTime_t() const;
  bool ToTm(std::tm& parts) const;

  // Text.
  static std::string DefaultMask(bool longForm);
  std::string Format(const std::string& mask) const;
  std::string FormatDefault(bool longForm) const;
  std::string FormatPattern(uint16_t parts, bool longForm) const;
  bool Parse(const char* text, const char* mask, bool throwOnError = false, const char** end = nullptr);
  std::string DayName(bool longForm) const;
  std::string MonthName(bool longForm) const;

 protected:
  // Mutable because loading refreshes it without changing what the object stands for.
  mutable KelDateDataType value_;

 private:
  bool Load() const { return const_cast<KelDate*>(this)->LoadHook(); }
  const KelDateDataType& Loaded() const;
  bool Move(void (*step)(KelDateDataType&, int64_t), int64_t count);
};

}  // namespace keldb::kelDate

#pragma once

#include <cstdint>
#include <ctime>

#include "utils/date/KelDateData.h"

// Date records to and from numbers, seconds since 1970, `tm` and file times. Everything here is UTC.
namespace keldb::kelDate {

// False, with the record unchanged, for a number that is no date.
bool KelDateSetNumber(KelDateDataType& value, int32_t number);

// Whether a number YYYYMMDDhhmmss is 0 or within the range of date-times. kInvalidDateTime with `throwOnError`.
bool KelDateCheckNumber(double number, bool throwOnError = false);

// Any count of seconds, 0 being the start of 1970.
KelDateTimeDataType KelDateFromSeconds(int64_t seconds);

// Here 0 is the null value. What is negative or not valid gives kFailedDate.
KelDateTimeDataType KelDateFromTimeT(int32_t seconds);
KelDateTimeDataType KelDateFromTm(const std::tm& parts);

// False, with the parts zeroed, for a value that is null, not valid or before 1900. Weekday and day of the year stay 0.
bool KelDateToTm(const KelDateDataType& value, std::tm& parts);
bool KelDateTimeToTm(const KelDateTimeDataType& value, std::tm& parts);

// 0 for the null value; -1 for one that is not valid or does not fit.
int32_t KelDateToTimeT(const KelDateDataType& value);
int32_t KelDateTimeToTimeT(const KelDateTimeDataType& value);

struct SystemTime {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t dayOfWeek = 0;  // Sunday is 0. Never read.
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

// Neither validates, and both ignore the weekday and the milliseconds.
SystemTime KelDateToSystemTime(const KelDateTimeDataType& value);
KelDateTimeDataType KelDateFromSystemTime(const SystemTime& time);

// File times count 100-nanosecond intervals since 1601. With `throwOnError` a time that has no counterpart raises
// KelExceptSys.
uint64_t KelDateTimeTToFileTime(int32_t seconds);
int32_t KelDateFileTimeToTimeT(uint64_t fileTime);
bool KelDateFileTimeToSystemTime(uint64_t fileTime, SystemTime& time, bool throwOnError = false);
bool KelDateSystemTimeToFileTime(const SystemTime& time, uint64_t& fileTime, bool throwOnError = false);
bool KelDateTimeTToSystemTime(int32_t seconds, SystemTime& time, bool throwOnError = false);
bool KelDateSystemTimeToTimeT(const SystemTime& time, int32_t& seconds, bool throwOnError = false);

}  // namespace keldb::kelDate

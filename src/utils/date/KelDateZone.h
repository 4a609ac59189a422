#pragma once

#include <cstdint>
#include <string>

#include "utils/date/KelDateData.h"

// Local time and UTC, by the rules of platform::GetTimeZone applied to every year. A null value is never converted and
// never in daylight saving. In a zone without daylight saving `throwOnError` raises kInvalidMonth. Thread-safe.
namespace keldb::kelDate {

struct KelDateTimeZone {
  int16_t bias = 0;          // In minutes: UTC = local standard time + bias.
  int16_t daylightBias = 0;  // Added to the bias during daylight saving.
  std::string standardName;
  std::string daylightName;
  bool loaded = false;
};

// Always succeeds: a system without a zone is on UTC.
bool KelDateWin32GetTimeZone(KelDateTimeZone& zone);

// When daylight saving starts and ends in the year, in local time or UTC; south of the equator the end comes first.
// False when it does not.
bool KelDateGetDaylightDates(int year, KelDateTimeDataType& start, KelDateTimeDataType& end, bool toUtc,
                             bool throwOnError = false);

KelDateTimeDataType KelDateLocalToUtc(KelDateTimeDataType value, bool throwOnError = false);
KelDateTimeDataType KelDateUtcToLocal(KelDateTimeDataType value, bool throwOnError = false);

// A date is compared with the local dates of the changes. A date-time is UTC unless `local` is set.
bool KelDateIsDaylight(const KelDateDataType& value, bool throwOnError);
bool KelDateIsDaylight(const KelDateTimeDataType& value, bool local, bool throwOnError);

// UTC minus local time in whole hours, and exactly in `minutes`, which may be null and is not written for a null value.
int KelDateZoneOffsetHours(const KelDateDataType& value, int* minutes, bool negate, bool throwOnError);
int KelDateZoneOffsetHours(const KelDateTimeDataType& value, int* minutes, bool negate, bool local, bool throwOnError);

}  // namespace keldb::kelDate

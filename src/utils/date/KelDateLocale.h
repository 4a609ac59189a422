#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Locale.h"
#include "utils/date/KelDateData.h"
#include "utils/date/KelDatePattern.h"

// How a locale writes dates and times. Thread-safe.
namespace keldb::kelDate {

// One form in both notations.
struct DateForm {
  std::string pattern;
  std::string mask;
};

struct KelDateLocaleInfo {
  std::string name;
  std::array<std::string, 7> shortDayNames;  // Monday first.
  std::array<std::string, 7> dayNames;
  std::array<std::string, 12> shortMonthNames;
  std::array<std::string, 12> monthNames;
  std::array<std::string, 2> shortDesignators;  // Before and after noon.
  std::array<std::string, 2> designators;
  bool uses24HourClock = false;
  std::string dateSeparator;
  std::string timeSeparator;
  DateForm shortDate;
  DateForm longDate;
  DateForm yearMonth;
  DateForm shortTime;
  DateForm longTime;
  uint16_t firstDayOfWeek = 1;  // Monday is 1.
  FirstWeek firstWeek = FirstWeek::kFourDays;
};

// Records are built once and live as long as the process. An unknown id gives an empty record, or KelExceptSys.
const KelDateLocaleInfo& KelDateGetLocaleInfo(platform::Lcid lcid, bool throwOnError = false);

// The user's default locale, or the system's.
const KelDateLocaleInfo& KelDateGetDefaultLocaleInfo(bool user = true);

// An empty name is the user's default locale. So is an unknown one, unless it raises kInvalidParameter.
const KelDateLocaleInfo& KelDateGetLocaleInfoByName(const std::string& name, bool throwOnError = false);

// A locale's date, year-month and time forms in either notation.
std::string KelDateWin32LocaleString(platform::Lcid lcid, bool shortForm, Notation notation, bool throwOnError = false);
std::string KelDateWin32YearMonthPattern(platform::Lcid lcid, Notation notation, bool throwOnError = false);
std::string KelDateWin32TimePattern(platform::Lcid lcid, bool shortForm, Notation notation, bool throwOnError = false);

// The patterns of a record from one of the getters above, whole or cut down to DatePart bits. Their flags ask for the
// short form, those of the masks below for the long one.
std::string KelDateLocaleDatePattern(const KelDateLocaleInfo& locale, bool shortForm);
std::string KelDateLocaleTimePattern(const KelDateLocaleInfo& locale, bool shortForm);
std::string KelDateLocaleDateTimePattern(const KelDateLocaleInfo& locale, bool shortTime, bool shortDate);
std::string KelDateLocaleDatePatternParts(uint16_t parts, const KelDateLocaleInfo& locale, bool shortForm);
std::string KelDateLocaleTimePatternParts(uint16_t parts, const KelDateLocaleInfo& locale, bool shortForm);
std::string KelDateLocaleDateTimePatternParts(uint16_t parts, const KelDateLocaleInfo& locale, bool shortTime,
                                              bool shortDate);

// The masks of the user's default locale.
std::string KelDateLocaleDateMask(bool longForm);
std::string KelDateLocaleTimeMask(bool longForm);
std::string KelDateLocaleDateTimeMask(bool longTime, bool longDate);
std::string KelDateLocaleDateMaskParts(uint16_t parts, bool longForm);
std::string KelDateLocaleTimeMaskParts(uint16_t parts, bool longForm);
std::string KelDateLocaleDateTimeMaskParts(uint16_t parts, bool longTime, bool longDate);

}  // namespace keldb::kelDate

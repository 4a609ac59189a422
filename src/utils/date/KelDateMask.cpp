#include "utils/date/KelDateMask.h"

#include <algorithm>

#include "utils/date/KelDateConversions.h"
#include "utils/date/KelDateLocale.h"
#include "utils/date/KelDateZone.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb::kelDate {
namespace {

// Takes exactly `width` digits off the text, or with `loose` as many as there are up to that.
bool ReadNumber(std::string_view& text, size_t width, bool loose, uint16_t* part) {
  size_t count = 0;
  int number = 0;
  for (; count < std::min(width, text.size()) && IsAsciiDigit(text[count]); ++count) {
    number = number * 10 + (text[count] - '0');
  }
  if (count < width && !loose) return false;
  *part = static_cast<uint16_t>(number);
  text.remove_prefix(count);
  return true;
}

std::string Expand(const KelDateDataType& value, std::string_view mask);

std::string Number(int number, int width, bool flag) { return FormatStr("%0*d", flag ? 1 : width, number); }

std::string ZoneName(const KelDateDataType& value, const KelDateTimeDataType* withTime) {
  KelDateTimeZone zone;
  KelDateWin32GetTimeZone(zone);
  const bool daylight = withTime ? KelDateIsDaylight(*withTime, false, false) : KelDateIsDaylight(value, false);
  return daylight ? zone.daylightName : zone.standardName;
}

std::string ConvertTime(const KelDateTimeDataType& value, char letter, bool flag) {
  switch (letter) {
    case 'H':
      return Number(value.hour(), 2, flag);
    case 'I':
      return Number((value.hour() + 11) % 12 + 1, 2, flag);
    case 'M':
      return Number(value.minute(), 2, flag);
    case 'S':
      return Number(value.second(), 2, flag);
    case 'p': {
      const KelDateLocaleInfo& locale = KelDateGetDefaultLocaleInfo();
      return (flag ? locale.shortDesignators : locale.designators)[value.hour() < 12 ? 0 : 1];
    }
    default:
      return {};
  }
}

std::string Convert(const KelDateDataType& value, char letter, bool flag) {
  const auto* withTime = dynamic_cast<const KelDateTimeDataType*>(&value);
  switch (letter) {
    case 'a':
    case 'A':
      return KelDateDayName(value, letter == 'A');
    case 'b':
    case 'h':
    case 'B':
      return KelDateMonthName(value, letter == 'B');
    case 'c':
      return Expand(value, KelDateLocaleDateTimeMask(true, flag));
    case 'C':
      return Number(KelDateCentury(value), 2, flag);
    case 'd':
      return Number(value.day(), 2, flag);
    case 'D':
      return Expand(value, "%m/%d/%y");
    case 'e':
      return Number(value.day(), 1, flag);
    case 'j':
      return Number(KelDateDayOfYear(value), 3, flag);
    case 'm':
      return Number(value.month(), 2, flag);
    case 'n':
      return "\n";
    case 'r':
      return Expand(value, "%I:%M:%S %p");
    case 't':
      return "\t";
    case 'T':
      return Expand(value, "%H:%M:%S");
    case 'u':
      return Number(KelDateDayOfWeek(value, WeekStart::kMonday), 1, flag);
    case 'U':
      return Number(KelDateWeekOfYear(value, FirstWeek::kFourDays, WeekStart::kSunday), 2, flag);
    case 'w':
      return Number(KelDateDayOfWeek(value, WeekStart::kMonday) % 7, 2, flag);
    case 'W':
      return Number(KelDateWeekOfYear(value, FirstWeek::kFourDays, WeekStart::kMonday), 2, flag);
    case 'x':
      return Expand(value, KelDateLocaleDateMask(flag));
    case 'X':
      return Expand(value, KelDateLocaleTimeMask(!flag));
    case 'y':
      return Number(value.year() % 100, 2, flag);
    case 'Y':
      return Number(value.year(), 4, flag);
    case 'z':
      return ZoneName(value, withTime);
    case '%':
      return "%";
    default:
      return withTime ? ConvertTime(*withTime, letter, flag) : "";
  }
}

std::string Expand(const KelDateDataType& value, std::string_view mask) {
  std::string text;
  while (true) {
    const size_t percent = mask.find('%');
    text += mask.substr(0, percent);
    if (percent == std::string_view::npos) return text;
    const size_t letter = mask.find_first_not_of('#', percent + 1);
    if (letter == std::string_view::npos) return text;
    text += Convert(value, mask[letter], letter > percent + 1);
    mask.remove_prefix(letter + 1);
  }
}

}  // namespace

bool KelDateParseMask(const char* text, const char* mask, uint16_t* year, uint16_t* month, uint16_t* day,
                      uint16_t* hour, uint16_t* minute, uint16_t* second, bool throwOnError, const char** end) {
  if (text == nullptr || mask == nullptr) {
    if (throwOnError) throw KelExceptDateTime(text == nullptr ? kInvalidDate : kInvalidDateMask, StrVector());
    return false;
  }
  constexpr std::string_view kLetters = "YymdHMS";
  uint16_t* const parts[] = {year, year, month, day, hour, minute, second};
  constexpr uint16_t kLastYearOfThisCentury = 35;

  std::string_view input = text;
  std::string_view rest = mask;
  for (size_t percent = 0; (percent = rest.find('%')) != std::string_view::npos;) {
    const bool flag = rest.substr(percent + 1).starts_with('#');
    const size_t letterAt = percent + (flag ? 2 : 1);
    if (percent >= input.size() || letterAt >= rest.size()) return false;
    const char letter = rest[letterAt];
    input.remove_prefix(percent);
    rest.remove_prefix(letterAt + 1);

    const size_t index = kLetters.find(letter);
    if (index == std::string_view::npos) {
      input.remove_prefix(1);
    } else if (!ReadNumber(input, letter == 'Y' ? 4 : 2, flag, parts[index])) {
      return false;
    }
    if (letter == 'y') *year += *year <= kLastYearOfThisCentury ? 2000 : 1900;
  }
  if (end != nullptr) *end = input.data();
  return true;
}

void KelDateStrftime(const KelDateDataType& value, std::string_view mask, std::string& out) {
  std::string text = Expand(value, mask);
  if (!text.empty()) out = std::move(text);
}

std::string KelDateFormatDate(const KelDateDataType& value, std::string_view mask, IfInvalid ifInvalid) {
  if (KelDateIsNullDate(value)) return {};
  if (ifInvalid != IfInvalid::kFormat && !KelDateValidateDateNumber(value.date, ifInvalid == IfInvalid::kThrow)) {
    return {};
  }
  return Expand(value, mask);
}

std::string KelDateFormatDateTime(const KelDateTimeDataType& value, std::string_view mask, IfInvalid ifInvalid) {
  if (ifInvalid != IfInvalid::kFormat && !KelDateValidateTimeNumber(value.time, ifInvalid == IfInvalid::kThrow)) {
    return {};
  }
  return KelDateFormatDate(value, mask, ifInvalid);
}

std::string KelDateFormatTm(const std::tm& parts, std::string_view mask, IfInvalid ifInvalid) {
  return KelDateFormatDateTime(KelDateFromTm(parts), mask, ifInvalid);
}

std::string KelDateFormatParts(int year, int month, int day, std::string_view mask, IfInvalid ifInvalid) {
  KelDateDataType value;
  KelDateSetDateParts(value, year, month, day, ifInvalid != IfInvalid::kFormat, ifInvalid == IfInvalid::kThrow);
  return KelDateFormatDate(value, mask, IfInvalid::kFormat);
}

std::string KelDateFormatDateTimeParts(int year, int month, int day, int hour, int minute, int second,
                                       std::string_view mask, IfInvalid ifInvalid) {
  const bool throwOnError = ifInvalid == IfInvalid::kThrow;
  KelDateTimeDataType value;
  if (!KelDateSetDateParts(value, year, month, day, ifInvalid != IfInvalid::kFormat, throwOnError) ||
      !KelDateSetTimeParts(value, hour, minute, second, true, throwOnError)) {
    return {};
  }
  return KelDateFormatDateTime(value, mask, IfInvalid::kThrow);
}

std::string KelDateFormatLocaleDate(const KelDateDataType& value, bool longForm, IfInvalid ifInvalid) {
  return KelDateFormatDate(value, KelDateLocaleDateMask(longForm), ifInvalid);
}

std::string KelDateFormatLocaleTime(const KelDateTimeDataType& value, bool longForm, IfInvalid ifInvalid) {
  return KelDateFormatDateTime(value, KelDateLocaleTimeMask(longForm), ifInvalid);
}

std::string KelDateFormatLocaleDateTime(const KelDateTimeDataType& value, bool longTime, bool longDate,
                                        IfInvalid ifInvalid) {
  return KelDateFormatDateTime(value, KelDateLocaleDateTimeMask(longTime, longDate), ifInvalid);
}

std::string KelDateFormatLocaleDateParts(const KelDateDataType& value, uint16_t parts, bool longForm,
                                         IfInvalid ifInvalid) {
  return KelDateFormatDate(value, KelDateLocaleDateMaskParts(parts, longForm), ifInvalid);
}

std::string KelDateFormatLocaleTimeParts(const KelDateTimeDataType& value, uint16_t parts, bool longForm,
                                         IfInvalid ifInvalid) {
  return KelDateFormatDateTime(value, KelDateLocaleTimeMaskParts(parts, longForm), ifInvalid);
}

std::string KelDateFormatLocaleDateTimeParts(const KelDateTimeDataType& value, uint16_t parts, bool longTime,
                                             bool longDate, IfInvalid ifInvalid) {
  return KelDateFormatDateTime(value, KelDateLocaleDateTimeMaskParts(parts, longTime, longDate), ifInvalid);
}

std::string KelDateDayName(const KelDateDataType& value, bool full) {
  const int weekday = KelDateDayOfWeek(value, WeekStart::kMonday);
  if (weekday < 0) return {};
  const KelDateLocaleInfo& locale = KelDateGetDefaultLocaleInfo();
  return (full ? locale.dayNames : locale.shortDayNames)[weekday - 1];
}

std::string KelDateMonthName(const KelDateDataType& value, bool full) {
  if (KelDateIsNullDate(value) || !KelDateValidateDateNumber(value.date)) return {};
  const KelDateLocaleInfo& locale = KelDateGetDefaultLocaleInfo();
  return (full ? locale.monthNames : locale.shortMonthNames)[value.month() - 1];
}

}  // namespace keldb::kelDate

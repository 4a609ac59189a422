#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "utils/date/KelDateData.h"

// Dates as text. In a mask a conversion is '%', an optional '#' and a letter; the rest is literal. The '#' drops the
// leading zeros of a number, or selects the form given in brackets. Names and forms are the user's default locale's.
//
//   Y y C  year, its last two digits, its century     H I    hour of 24, of 12     a A    short and full day name
//   m      month                                      M S    minute, second        b h B  short and full month name
//   d e    day, without a leading zero                p      AM or PM [one letter] z      name of the zone
//   j      day of the year                            r T    %I:%M:%S %p, %H:%M:%S n t %  line feed, tab, '%'
//   u w    weekday from Monday = 1, from Sunday = 00  x X    short date [long], long time [short]
//   U W    week, starting on Sunday, on Monday        c D    %x %X [long date], %m/%d/%y
//
// Any other letter gives nothing, and so do the time conversions for a value without a time of day.
namespace keldb::kelDate {

// Reads the conversions Y, y (36 to 99 are 19xx, the others 20xx), m, d, H, M and S into the parts that the mask
// mentions, without checking ranges. Literal text and every other conversion only skip as many characters. `end`
// receives the place after the last conversion. With `throwOnError` a null text raises kInvalidDate and a null mask
// kInvalidDateMask.
bool KelDateParseMask(const char* text, const char* mask, uint16_t* year, uint16_t* month, uint16_t* day,
                      uint16_t* hour, uint16_t* minute, uint16_t* second, bool throwOnError = false,
                      const char** end = nullptr);

// Formats any value, valid or not. When the mask gives nothing, `out` stays as it was.
void KelDateStrftime(const KelDateDataType& value, std::string_view mask, std::string& out);

// What is done with a value that is not valid: it is formatted anyway, gives an empty text, or raises the code of the
// refused part.
enum class IfInvalid { kFormat, kEmpty, kThrow };

// All of these answer an empty text for the null date.
std::string KelDateFormatDate(const KelDateDataType& value, std::string_view mask, IfInvalid ifInvalid);
std::string KelDateFormatDateTime(const KelDateTimeDataType& value, std::string_view mask, IfInvalid ifInvalid);
std::string KelDateFormatTm(const std::tm& parts, std::string_view mask, IfInvalid ifInvalid);
std::string KelDateFormatParts(int year, int month, int day, std::string_view mask, IfInvalid ifInvalid);

// Here nothing that is not valid is formatted: under kFormat such a time gives an empty text and such a date raises.
std::string KelDateFormatDateTimeParts(int year, int month, int day, int hour, int minute, int second,
                                       std::string_view mask, IfInvalid ifInvalid);

// In the locale's own forms, whole or cut down to DatePart bits.
std::string KelDateFormatLocaleDate(const KelDateDataType& value, bool longForm, IfInvalid ifInvalid);
std::string KelDateFormatLocaleTime(const KelDateTimeDataType& value, bool longForm, IfInvalid ifInvalid);
std::string KelDateFormatLocaleDateTime(const KelDateTimeDataType& value, bool longTime, bool longDate,
                                        IfInvalid ifInvalid);
std::string KelDateFormatLocaleDateParts(const KelDateDataType& value, uint16_t parts, bool longForm,
                                         IfInvalid ifInvalid);
std::string KelDateFormatLocaleTimeParts(const KelDateTimeDataType& value, uint16_t parts, bool longForm,
                                         IfInvalid ifInvalid);
std::string KelDateFormatLocaleDateTimeParts(const KelDateTimeDataType& value, uint16_t parts, bool longTime,
                                             bool longDate, IfInvalid ifInvalid);

// Empty for a date that is null or not valid.
std::string KelDateDayName(const KelDateDataType& value, bool full);
std::string KelDateMonthName(const KelDateDataType& value, bool full);

}  // namespace keldb::kelDate

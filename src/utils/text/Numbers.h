#pragma once

// Numbers to text and back. Nothing here takes a lock or depends on the process's real locale. A null or omitted
// locale means the current one, and `monetary` picks its monetary decimal separator.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Locale.h"

namespace keldb {

using platform::Locale;

// The radix is 2 to 36, with lower-case letters for digits. Only radix 10 writes a sign; the others write the bits.
std::string IntToString(int32_t value, int radix = 10);
std::string LongToString(int32_t value, int radix = 10);
std::string ULongToString(uint32_t value, int radix = 10);
std::string Int64ToString(int64_t value, int radix = 10);
std::string UInt64ToString(uint64_t value, int radix = 10);

// As many decimals as 15 significant digits need.
inline constexpr int kAnyPrecision = -1;

// A double, never with an exponent. `precision` counts decimals, or significant digits for magnitudes below 1. NaN
// is written as 0. Raises kValueTooLarge or kValueTooSmall for an infinity, and kValueTooLarge beyond 15 digits.
std::string ToString(double value, int precision = kAnyPrecision, char decimalChar = '.');
std::string ToStringLocale(double value, int precision = kAnyPrecision, const Locale* locale = nullptr,
                           bool monetary = false);

// Pads the fraction with zeros to `precision` digits; a longer one stays. Precision 0 cuts the fraction off, and a
// negative precision drops a trailing separator.
std::string FixDecimals(std::string_view text, int precision, char decimalChar);
std::string FixDecimalsLocale(std::string_view text, int precision, const Locale& locale, bool monetary);
std::string FixDecimalsDefault(std::string_view text, int precision);

// Between "1.5e+3" and "1500". A malformed text raises kInvalidParameter. The locale classifies the characters.
std::string FromScientific(std::string_view text, char decimalChar, const Locale* locale = nullptr);
std::string FromScientificLocale(std::string_view text, const Locale* locale, bool monetary);
std::string ToScientific(std::string_view text, char decimalChar, const Locale* locale = nullptr);
std::string ToScientificLocale(std::string_view text, const Locale* locale, bool monetary);

// The decimal number at the start of the text, or 0 when there is none. Both the separator and '.' mark the fraction.
// `fractionDigits` receives the number of characters after the separator.
double StrToDouble(std::string_view text, bool monetary = true, uint32_t* fractionDigits = nullptr);
double StrToDoubleLocale(std::string_view text, const Locale& locale, bool monetary,
                         uint32_t* fractionDigits = nullptr);
double StrToDoubleSep(std::string_view text, std::string_view separator, uint32_t* fractionDigits = nullptr);

// The same, with the number of characters read and the position of the separator (0 when there is none).
double StrToDoubleEx(std::string_view text, uint16_t& consumed, bool monetary = true, uint32_t* separatorPos = nullptr);
double StrToDoubleExLocale(std::string_view text, uint16_t& consumed, const Locale& locale, bool monetary,
                           uint32_t* separatorPos = nullptr);
double StrToDoubleExSep(std::string_view text, uint16_t& consumed, std::string_view separator,
                        uint32_t* separatorPos = nullptr);

// The text before the current locale's separator ("0" when that is empty) and, in `fraction`, the text after it.
std::string SplitNumber(std::string_view text, std::string* fraction = nullptr);

// As strtol, strtoul, atol and atoll in base 10 at these widths: junk reads as 0, and overflow gives the limit.
int32_t StrToLong(std::string_view text, uint16_t& consumed);
uint32_t StrToULong(std::string_view text, uint16_t& consumed);
int32_t StringToLong(std::string_view text);
int64_t StringToInt64(std::string_view text);

// Blanks, a sign and digits (upper-case only), wrapping on overflow.
int32_t ParseHex(std::string_view text);
int32_t ParseOct(std::string_view text);

}  // namespace keldb

#include "utils/text/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

#include "utils/error/KelExcept.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"
#include "utils/text/TextTools.h"

namespace keldb {
namespace {

using DoubleLimits = std::numeric_limits<double>;

// Every locale of ours has one decimal separator for both numbers and money.
char SeparatorOf(const Locale* locale, bool /*monetary*/) { return platform::LocaleOrCurrent(locale).decimalSeparator; }

template <class Integer>
std::string NumberToString(Integer value, int radix) {
  if (radix < 2 || radix > 36) Throw<KelExceptBaseArg>(kInvalidParameter, radix);
  char text[1 + 8 * sizeof(Integer)];
  const auto bits = static_cast<std::make_unsigned_t<Integer>>(value);
  return {text,
          (radix == 10 ? std::to_chars(text, std::end(text), value) : std::to_chars(text, std::end(text), bits, radix))
              .ptr};
}

int IntegerDigits(double magnitude) {
  if (magnitude < 1) return 0;
  char text[DoubleLimits::max_exponent10 + 1];
  return static_cast<int>(std::to_chars(text, std::end(text), std::trunc(magnitude), std::chars_format::fixed, 0).ptr -
                          text);
}

// What follows the white space and the sign at the start of a text.
struct SignedText {
  explicit SignedText(std::string_view text) : digits(text) {
    while (!digits.empty() && IsAsciiSpace(digits.front())) digits.remove_prefix(1);
    negative = digits.starts_with('-');
    if (negative || digits.starts_with('+')) digits.remove_prefix(1);
  }

  std::string_view digits;
  bool negative;
};

template <class Integer>
Integer ReadInteger(std::string_view text, uint16_t& consumed) {
  using Limits = std::numeric_limits<Integer>;
  const auto [digits, negative] = SignedText(text);
  uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  consumed = error == std::errc::invalid_argument ? 0 : static_cast<uint16_t>(end - text.data());
  const bool towardsMinimum = negative && Limits::is_signed;
  if (error == std::errc::result_out_of_range || magnitude > uint64_t{Limits::max()} + towardsMinimum) {
    return towardsMinimum ? Limits::min() : Limits::max();
  }
  return static_cast<Integer>(negative ? 0 - magnitude : magnitude);
}

// For a number that no double holds: whether it is too large rather than too small.
bool IsHuge(std::string_view number) {
  const std::string_view mantissa = number.substr(0, number.find_first_of("eE"));
  const int64_t exponent = mantissa.size() == number.size() ? 0 : StringToLong(number.substr(mantissa.size() + 1));
  const auto point = static_cast<int64_t>(std::min(mantissa.find('.'), mantissa.size()));
  return point - static_cast<int64_t>(mantissa.find_first_of("123456789")) + exponent > 0;
}

double ReadDouble(std::string_view text, uint16_t& consumed) {
  consumed = 0;
  const auto [digits, negative] = SignedText(text);
  // from_chars would also take "inf", "nan" and a second sign.
  if (digits.empty() || !(IsAsciiDigit(digits.front()) || digits.front() == '.')) return 0;
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::invalid_argument) return 0;
  if (error == std::errc::result_out_of_range) value = IsHuge({digits.data(), end}) ? DoubleLimits::infinity() : 0;
  consumed = static_cast<uint16_t>(end - text.data());
  return negative ? -value : value;
}

int32_t ParseDigits(std::string_view text, std::string_view alphabet) {
  const auto [digits, negative] = SignedText(text);
  uint32_t value = 0;
  for (const char digit : digits.substr(0, digits.find_first_not_of(alphabet))) {
    value = static_cast<uint32_t>(value * alphabet.size() + alphabet.find(digit));
  }
  return static_cast<int32_t>(negative ? 0 - value : value);
}

}  // namespace

std::string IntToString(int32_t value, int radix) { return NumberToString(value, radix); }
std::string LongToString(int32_t value, int radix) { return NumberToString(value, radix); }
std::string ULongToString(uint32_t value, int radix) { return NumberToString(value, radix); }
std::string Int64ToString(int64_t value, int radix) { return NumberToString(value, radix); }
std::string UInt64ToString(uint64_t value, int radix) { return NumberToString(value, radix); }

std::string ToString(double value, int precision, char decimalChar) {
  if (std::isinf(value)) Throw<KelExceptBaseArg>(value > 0 ? kValueTooLarge : kValueTooSmall);
  if (!std::isnormal(value)) value = 0;
  const int64_t digits = precision < 0 ? DoubleLimits::digits10 : int64_t{precision} + IntegerDigits(std::abs(value));
  if (digits > DoubleLimits::digits10) {
    Throw<KelExceptBaseArg>(kValueTooLarge, "ToString (Radix > DBL_DIG)", digits, DoubleLimits::digits10);
  }
  char text[32];
  char* end = std::to_chars(text, std::end(text), value, std::chars_format::general, static_cast<int>(digits)).ptr;
  std::replace(text, end, '.', decimalChar);
  return FixDecimals(FromScientific({text, end}, decimalChar), precision, decimalChar);
}

std::string ToStringLocale(double value, int precision, const Locale* locale, bool monetary) {
  return ToString(value, precision, SeparatorOf(locale, monetary));
}

std::string FixDecimals(std::string_view text, int precision, char decimalChar) {
  const size_t point = std::min(text.find(decimalChar), text.size());
  if (precision == 0 || (precision < 0 && point + 1 == text.size())) return std::string(text.substr(0, point));
  std::string result(text);
  if (precision < 0) return result;
  if (point == text.size()) result += decimalChar;
  result.resize(std::max(result.size(), point + 1 + precision), '0');
  return result;
}

std::string FixDecimalsLocale(std::string_view text, int precision, const Locale& locale, bool monetary) {
  return FixDecimals(text, precision, SeparatorOf(&locale, monetary));
}

std::string FixDecimalsDefault(std::string_view text, int precision) {
  return FixDecimalsLocale(text, precision, platform::CurrentLocale(), true);
}

std::string FromScientific(std::string_view text, char decimalChar, const Locale* locale) {
  const size_t e = text.find_first_of("eE");
  if (e == kNpos) return std::string(text);
  const std::string_view exponent = text.substr(e + 1);
  const size_t signLength = IsClass(CharClass::kPunct, exponent, 0, 1, locale) ? 1 : 0;
  if (!IsClass(CharClass::kDigit, exponent, signLength, kNpos, locale))
    Throw<KelExceptBaseArg>(kInvalidParameter, text);

  const std::string sign = text.starts_with('-') ? "-" : "";
  const std::string_view mantissa = text.substr(sign.size(), e - sign.size());
  const int32_t shift = StringToLong(exponent);
  if (shift == 0) return sign + std::string(mantissa);

  std::string digits = RemoveChars(mantissa, {&decimalChar, 1});
  const int64_t point = static_cast<int64_t>(std::min(mantissa.find(decimalChar), mantissa.size())) + shift;
  if (point <= 0) return sign + '0' + decimalChar + std::string(-point, '0') + digits;
  if (point < std::ssize(digits)) return sign + digits.insert(point, 1, decimalChar);
  digits.resize(point, '0');
  return sign + digits;
}

std::string FromScientificLocale(std::string_view text, const Locale* locale, bool monetary) {
  return FromScientific(text, SeparatorOf(locale, monetary));
}

std::string ToScientific(std::string_view text, char decimalChar, const Locale* locale) {
  if (text.find_first_of("eE") != kNpos) return std::string(text);
  const size_t point = std::min(text.find(decimalChar), text.size());
  const bool hasPoint = point < text.size();
  std::string digits(text);
  digits.erase(point, 1);
  if (!IsClass(CharClass::kDigit, digits, 0, kNpos, locale)) Throw<KelExceptBaseArg>(kInvalidParameter, text);

  const size_t first = digits.find_first_not_of('0');
  if (first == kNpos) return "0.0e+0";
  if (hasPoint && (point == 0 || point == digits.size())) Throw<KelExceptBaseArg>(kInvalidParameter, text);
  if (!hasPoint) digits = TrimCharRight(digits, '0');
  const int exponent = static_cast<int>(point) - static_cast<int>(first) - 1;
  return FormatStr("%c%c%se%+d", digits[first], decimalChar, digits.c_str() + first + 1, exponent);
}

std::string ToScientificLocale(std::string_view text, const Locale* locale, bool monetary) {
  return ToScientific(text, SeparatorOf(locale, monetary));
}

double StrToDouble(std::string_view text, bool monetary, uint32_t* fractionDigits) {
  return StrToDoubleLocale(text, platform::CurrentLocale(), monetary, fractionDigits);
}

double StrToDoubleLocale(std::string_view text, const Locale& locale, bool monetary, uint32_t* fractionDigits) {
  const char separator = SeparatorOf(&locale, monetary);
  return StrToDoubleSep(text, {&separator, 1}, fractionDigits);
}

double StrToDoubleSep(std::string_view text, std::string_view separator, uint32_t* fractionDigits) {
  if (fractionDigits != nullptr) {
    const size_t at = separator.empty() ? kNpos : text.find(separator);
    *fractionDigits = at == kNpos ? 0 : static_cast<uint32_t>(text.size() - at - separator.size());
  }
  uint16_t consumed = 0;
  return StrToDoubleExSep(text, consumed, separator);
}

double StrToDoubleEx(std::string_view text, uint16_t& consumed, bool monetary, uint32_t* separatorPos) {
  return StrToDoubleExLocale(text, consumed, platform::CurrentLocale(), monetary, separatorPos);
}

double StrToDoubleExLocale(std::string_view text, uint16_t& consumed, const Locale& locale, bool monetary,
                           uint32_t* separatorPos) {
  const char separator = SeparatorOf(&locale, monetary);
  return StrToDoubleExSep(text, consumed, {&separator, 1}, separatorPos);
}

double StrToDoubleExSep(std::string_view text, uint16_t& consumed, std::string_view separator, uint32_t* separatorPos) {
  if (separatorPos != nullptr) {
    const size_t at = text.find(separator);
    *separatorPos = at == kNpos ? 0 : static_cast<uint32_t>(at);
  }
  return separator == "." ? ReadDouble(text, consumed) : ReadDouble(ReplaceStr(text, separator, "."), consumed);
}

std::string SplitNumber(std::string_view text, std::string* fraction) {
  const size_t point = text.find(SeparatorOf(nullptr, true));
  std::string integer(point == 0 ? "0" : text.substr(0, point));
  if (fraction != nullptr) *fraction = point == kNpos ? std::string_view() : text.substr(point + 1);
  return integer;
}

int32_t StrToLong(std::string_view text, uint16_t& consumed) { return ReadInteger<int32_t>(text, consumed); }

uint32_t StrToULong(std::string_view text, uint16_t& consumed) { return ReadInteger<uint32_t>(text, consumed); }

int32_t StringToLong(std::string_view text) {
  uint16_t consumed = 0;
  return ReadInteger<int32_t>(text, consumed);
}

int64_t StringToInt64(std::string_view text) {
  uint16_t consumed = 0;
  return ReadInteger<int64_t>(text, consumed);
}

int32_t ParseHex(std::string_view text) { return ParseDigits(text, "0123456789ABCDEF"); }

int32_t ParseOct(std::string_view text) { return ParseDigits(text, "01234567"); }

}  // namespace keldb

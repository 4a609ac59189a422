#include "utils/text/Calculator.h"

#include <algorithm>

#include "platform/Locale.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Numbers.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

constexpr size_t kMaxIntegerDigits = 15;
constexpr int16_t kMaxPrecision = 9;

// A whole value in units of its last decimal: up to 19 + 9 digits.
__extension__ using Units = __int128;

int64_t PowerOfTen(int exponent) { return exponent == 0 ? 1 : 10 * PowerOfTen(exponent - 1); }

Units UnitsOf(const Calculator& number, int16_t precision) {
  return Units{number.IntegerPart()} * PowerOfTen(precision) +
         Units{number.FractionDigits()} * PowerOfTen(precision - number.GetPrecision());
}

std::string MagnitudeText(int64_t value) { return TrimCharLeft(Int64ToString(value), '-'); }

}  // namespace

Calculator::Calculator(double value, int16_t precision, int16_t secondPrecision, char decimalSeparator,
                       char thousandsSeparator)
    : Calculator("0", precision, secondPrecision, decimalSeparator, thousandsSeparator) {
  SetFromDouble(value);
}

Calculator::Calculator(std::string_view text, int16_t precision, int16_t secondPrecision, char decimalSeparator,
                       char thousandsSeparator)
    : precision_(precision),
      secondPrecision_(secondPrecision),
      decimalSeparator_(decimalSeparator != 0 ? decimalSeparator : platform::CurrentLocale().decimalSeparator),
      thousandsSeparator_(thousandsSeparator != 0 ? thousandsSeparator : platform::CurrentLocale().thousandsSeparator),
      value_(Parse(text, precision)) {}

Calculator& Calculator::operator=(const Calculator& other) {
  SetText(Write(other.value_, other.precision_, false));
  return *this;
}

void Calculator::SetFromDouble(double value) { SetText(keldb::ToString(value, kAnyPrecision, decimalSeparator_)); }

void Calculator::SetText(std::string_view text) { value_ = Parse(text, precision_); }

void Calculator::SetIntegerPart(uint32_t low, uint32_t high) {
  value_.integer = static_cast<int64_t>(uint64_t{high} << 32 | low);
}

int32_t Calculator::FractionDigits(bool trimZeros) const {
  int32_t digits = value_.fraction;
  while (trimZeros && digits != 0 && digits % 10 == 0) digits /= 10;
  return digits;
}

Calculator::Value Calculator::Parse(std::string_view text, int16_t precision) const {
  if (precision < 0 || precision > kMaxPrecision) Throw<CalculatorException>(kInvalidPrecision, text);
  const std::string_view thousands(&thousandsSeparator_, 1);
  const size_t point = std::min(text.find(decimalSeparator_), text.size());
  const std::string integer = RemoveChars(text.substr(0, point), thousands);
  const bool negative = integer.find('-') != kNpos;
  if (integer.size() > kMaxIntegerDigits + negative) Throw<CalculatorException>(kNumberTooLarge, text);

  std::string fraction = RemoveChars(text.substr(std::min(point + 1, text.size()), precision + 1), thousands);
  fraction.resize(precision + 1, '0');
  const bool roundUp = fraction.back() > '4';
  fraction.pop_back();

  Value value = {StringToInt64(integer), StringToLong(fraction) + roundUp};
  if (value.fraction == PowerOfTen(precision)) value = {value.integer + (negative ? -1 : 1), 0};
  if (negative) value.fraction = -value.fraction;
  return value;
}

std::string Calculator::Write(Value value, int16_t precision, bool groupThousands) const {
  std::string text = MagnitudeText(value.integer);
  for (size_t at = text.size(); groupThousands && at > 3; at -= 3) text.insert(at - 3, 1, thousandsSeparator_);
  if (precision > 0) {
    const std::string fraction = MagnitudeText(value.fraction);
    text += decimalSeparator_;
    text.append(precision - std::min<size_t>(precision, fraction.size()), '0').append(fraction);
  }
  return value.integer < 0 || value.fraction < 0 ? '-' + text : text;
}

std::string Calculator::ToString(bool useSecondPrecision, bool groupThousands) const {
  const int16_t precision = useSecondPrecision && secondPrecision_ != kAnyPrecision ? secondPrecision_ : precision_;
  return Write(Parse(Write(value_, precision_, false), precision), precision, groupThousands);
}

double Calculator::ToDouble(bool useSecondPrecision) const { return Read(ToString(useSecondPrecision)); }

double Calculator::Read(std::string_view text) const { return StrToDoubleSep(text, {&decimalSeparator_, 1}); }

Calculator Calculator::RoundingDifference() const {
  return Calculator(ToString(true), secondPrecision_, secondPrecision_, decimalSeparator_, thousandsSeparator_) - *this;
}

void Calculator::Add(const Calculator& other, int sign) {
  const int16_t precision = std::max(precision_, other.precision_);
  const Units exact = UnitsOf(*this, precision) + sign * UnitsOf(other, precision);
  const int64_t dropped = PowerOfTen(precision - precision_);
  const Units sum = (exact + (exact < 0 ? -dropped : dropped) / 2) / dropped;
  const int64_t scale = PowerOfTen(precision_);
  const auto integer = static_cast<int64_t>(sum / scale);
  if (integer != sum / scale) Throw<CalculatorException>(kNumberTooLarge, Write(other.value_, other.precision_, false));
  value_ = {integer, static_cast<int32_t>(sum % scale)};
}

Calculator& Calculator::operator+=(const Calculator& other) {
  Add(other, 1);
  return *this;
}

Calculator& Calculator::operator-=(const Calculator& other) {
  Add(other, -1);
  return *this;
}

Calculator& Calculator::operator/=(const Calculator& other) {
  if (other.IsZero()) Throw<CalculatorException>(kDivisionByZero, other.ToString());
  return *this /= other.ToDouble();
}

Calculator& Calculator::operator+=(double other) {
  SetFromDouble(ToDouble() + other);
  return *this;
}

Calculator& Calculator::operator-=(double other) { return *this += -other; }

Calculator& Calculator::operator*=(double other) {
  SetFromDouble(ToDouble() * other);
  return *this;
}

Calculator& Calculator::operator/=(double other) {
  if (other == 0) Throw<CalculatorException>(kDivisionByZero, other);
  SetFromDouble(ToDouble() / other);
  return *this;
}

Calculator Calculator::Widened(const Calculator& other, bool otherWinsTie) const {
  if (precision_ > other.precision_ || (precision_ == other.precision_ && !otherWinsTie)) return *this;
  Calculator result = other;
  result = *this;
  return result;
}

std::strong_ordering Calculator::operator<=>(const Calculator& other) const {
  const int16_t precision = std::max(precision_, other.precision_);
  return UnitsOf(*this, precision) <=> UnitsOf(other, precision);
}

std::strong_ordering Calculator::operator<=>(double other) const {
  return *this <=> Calculator(other, precision_, secondPrecision_, decimalSeparator_, thousandsSeparator_);
}

}  // namespace keldb

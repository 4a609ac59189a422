#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace keldb {

// A signed decimal number of up to 15 integer digits and a fixed number of decimals, 0 to 9. Values are rounded half
// away from zero as they come in. Errors are CalculatorExceptions (kNumberTooLarge, kInvalidPrecision,
// kDivisionByZero) and leave the value as it was.
class Calculator {
 public:
  // `secondPrecision` is the number of decimals that output can be rounded to. A separator of 0 is the current
  // locale's.
  Calculator(double value, int16_t precision, int16_t secondPrecision, char decimalSeparator = 0,
             char thousandsSeparator = 0);
  Calculator(std::string_view text, int16_t precision, int16_t secondPrecision, char decimalSeparator = 0,
             char thousandsSeparator = 0);
  Calculator(const Calculator& other) = default;

  // Every setter keeps the precisions and the separators.
  Calculator& operator=(const Calculator& other);
  void SetFromDouble(double value);
  void SetText(std::string_view text);

  // The raw parts. The fraction counts units of the last decimal and, like the integer part, carries the value's sign.
  void SetIntegerPart(uint32_t low, uint32_t high);
  void SetFraction(int32_t fraction) { value_.fraction = fraction; }
  int64_t IntegerPart() const { return value_.integer; }
  int32_t FractionDigits(bool trimZeros = false) const;

  std::string ToString(bool useSecondPrecision = false, bool groupThousands = false) const;
  double ToDouble(bool useSecondPrecision = false) const;
  int16_t GetPrecision(bool second = false) const { return second ? secondPrecision_ : precision_; }
  bool IsZero() const { return value_.integer == 0 && value_.fraction == 0; }

  // The value rounded to the second precision, minus the value.
  Calculator RoundingDifference() const;

  // Sums and differences of two Calculators are exact. Everything else is computed in doubles.
  Calculator& operator+=(const Calculator& other);
  Calculator& operator-=(const Calculator& other);
  Calculator& operator*=(const Calculator& other) { return *this *= other.ToDouble(); }
  Calculator& operator/=(const Calculator& other);
  Calculator& operator+=(double other);
  Calculator& operator-=(double other);
  Calculator& operator*=(double other);
  Calculator& operator/=(double other);
  Calculator& operator+=(std::string_view other) { return *this += Read(other); }
  Calculator& operator-=(std::string_view other) { return *this -= Read(other); }
  Calculator& operator*=(std::string_view other) { return *this *= Read(other); }
  Calculator& operator/=(std::string_view other) { return *this /= Read(other); }

  // The result of two Calculators has the larger precision.
  Calculator operator+(const Calculator& other) const { return Widened(other, false) += other; }
  Calculator operator-(const Calculator& other) const { return Widened(other, true) -= other; }
  Calculator operator*(const Calculator& other) const { return Widened(other, false) *= other; }
  Calculator operator/(const Calculator& other) const { return Widened(other, true) /= other; }

  // With a double or a text.
  Calculator operator+(const auto& other) const { return Calculator(*this) += other; }
  Calculator operator-(const auto& other) const { return Calculator(*this) -= other; }
  Calculator operator*(const auto& other) const { return Calculator(*this) *= other; }
  Calculator operator/(const auto& other) const { return Calculator(*this) /= other; }

  // A double or a text is first rounded to this number's precision.
  std::strong_ordering operator<=>(const Calculator& other) const;
  std::strong_ordering operator<=>(double other) const;
  std::strong_ordering operator<=>(std::string_view other) const { return *this <=> Read(other); }
  bool operator==(const Calculator& other) const { return (*this <=> other) == 0; }
  bool operator==(double other) const { return (*this <=> other) == 0; }
  bool operator==(std::string_view other) const { return (*this <=> other) == 0; }

 private:
  struct Value {
    int64_t integer = 0;
    int32_t fraction = 0;
  };

  Value Parse(std::string_view text, int16_t precision) const;
  std::string Write(Value value, int16_t precision, bool groupThousands) const;
  double Read(std::string_view text) const;
  void Add(const Calculator& other, int sign);

  // This value in the format of whichever operand has more decimals.
  Calculator Widened(const Calculator& other, bool otherWinsTie) const;

  int16_t precision_;
  int16_t secondPrecision_;
  char decimalSeparator_;
  char thousandsSeparator_;
  Value value_;
};

}  // namespace keldb

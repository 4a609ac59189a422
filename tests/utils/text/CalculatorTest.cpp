#include "utils/text/Calculator.h"

#include <gtest/gtest.h>

#include <tuple>

#include "support/Raised.h"

namespace keldb {
namespace {

using test::Raised;

Calculator Number(const char* text, int16_t precision) { return {text, precision, 1, '.', ' '}; }

TEST(CalculatorTest, RoundsHalfAwayFromZero) {
  const std::tuple<const char*, int16_t, const char*> cases[] = {
      {"1234.565", 2, "1 234.57"},
      {"1234.565", 0, "1 235"},
      {"-1.999", 2, "-2.00"},
      {"-0.5", 1, "-0.5"},
      {"-0.995", 2, "-1.00"},
      {"123 456.05", 3, "123 456.050"},
      {"-999999999999999", 9, "-999 999 999 999 999.000000000"}};
  for (const auto& [text, precision, written] : cases)
    EXPECT_EQ(Number(text, precision).ToString(false, true), written);
  EXPECT_EQ(Number("-0.05", 2).ToString(true), "-0.1");
  EXPECT_EQ(Number("1.26", 2).RoundingDifference().ToString(), "0.04");
  EXPECT_EQ(Calculator(-2.5, 3, 0, ',', '.').FractionDigits(true), -5);
}

TEST(CalculatorTest, ComputesAcrossPrecisions) {
  EXPECT_EQ((Number("1.5", 1) + Number("0.25", 2)).ToString(), "1.75");
  EXPECT_EQ((Number("0.25", 2) - Number("1.5", 1)).ToString(), "-1.25");
  EXPECT_EQ((Number("-1.5", 1) -= Number("0.25", 2)).ToString(), "-1.8");
  EXPECT_EQ((Number("900000000000000.01", 2) + Number("0.01", 2)).ToString(), "900000000000000.02");
  EXPECT_EQ((Number("1", 0) / Number("3", 3)).ToString(), "0.333");
  EXPECT_EQ((Number("1.1", 2) * "3" - 0.5).ToString(), "2.80");
  EXPECT_TRUE(Number("1.5", 1) == Number("1.50", 2));
  EXPECT_TRUE(Number("-0.5", 1) < Number("-0.25", 2));
  EXPECT_TRUE(Number("1.5", 1) == 1.54);
}

TEST(CalculatorTest, AnErrorKeepsTheValue) {
  Calculator number = Number("7", 1);
  EXPECT_EQ(Raised([&] { number.SetText("1234567890123456"); }), kNumberTooLarge);
  EXPECT_EQ(Raised([&] { number /= Number("0", 2); }), kDivisionByZero);
  EXPECT_EQ(Raised([&] { number /= "junk"; }), kDivisionByZero);
  EXPECT_EQ(number.ToString(), "7.0");
  EXPECT_EQ(Raised([] { Number("1", 10); }), kInvalidPrecision);
  EXPECT_EQ(Raised([] { Number("1", -1); }), kInvalidPrecision);
}

}  // namespace
}  // namespace keldb

#include "utils/text/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "support/Raised.h"

namespace keldb {
namespace {

using test::Raised;

TEST(NumbersTest, WritesIntegers) {
  EXPECT_EQ(IntToString(-5), "-5");
  EXPECT_EQ(IntToString(-5, 16), "fffffffb");
  EXPECT_EQ(Int64ToString(-1, 2), std::string(64, '1'));
  EXPECT_EQ(Raised([] { IntToString(1, 37); }), kInvalidParameter);
}

TEST(NumbersTest, WritesDoublesWithoutExponent) {
  const std::tuple<double, int, const char*> cases[] = {{2.5, 2, "2,50"},
                                                        {100, 2, "100,00"},
                                                        {123.456, 2, "123,46"},
                                                        {0.001234, 2, "0,0012"},
                                                        {0.1, -1, "0,1"},
                                                        {1e20, -1, "100000000000000000000"},
                                                        {-1.5e-7, -1, "-0,00000015"},
                                                        {1234567890123.0, 2, "1234567890123,00"},
                                                        {0.9, 0, "0"},
                                                        {-0.5, 0, "-0"},
                                                        {1.5, 0, "2"},
                                                        {9.6, 0, "10"},
                                                        {99.999, 2, "100,00"},
                                                        {NAN, 2, "0,00"},
                                                        {-1e-310, -1, "0"}};
  for (const auto& [value, precision, text] : cases) EXPECT_EQ(ToString(value, precision, ','), text);
  EXPECT_EQ(Raised([] { ToString(123456.789, 10); }), kValueTooLarge);
  EXPECT_EQ(Raised([] { ToString(1.7e308, 0); }), kValueTooLarge);
  EXPECT_EQ(Raised([] { ToString(-INFINITY); }), kValueTooSmall);
}

TEST(NumbersTest, ReshapesNumberTexts) {
  EXPECT_EQ(FixDecimals("12.3456", 2, '.'), "12.3456");
  EXPECT_EQ(FixDecimals("12.", -1, '.'), "12");
  for (const auto& [plain, scientific] :
       {std::pair("123.45", "1.2345e+2"), {"0.0012", "1.2e-3"}, {"1200", "1.2e+3"}, {"1000", "1.e+3"}}) {
    EXPECT_EQ(ToScientific(plain, '.'), scientific);
    EXPECT_EQ(FromScientific(scientific, '.'), plain);
  }
  EXPECT_EQ(ToScientific("00.0", '.'), "0.0e+0");
  for (const char* text : {"", ".", ".5", "1.2.3", "-15"})
    EXPECT_EQ(Raised([&] { ToScientific(text, '.'); }), kInvalidParameter);
  for (const char* text : {"1e", "1e+", "1e+2x"})
    EXPECT_EQ(Raised([&] { FromScientific(text, '.'); }), kInvalidParameter);
  std::string fraction;
  EXPECT_EQ(SplitNumber(".5", &fraction), "0");
  EXPECT_EQ(fraction, "5");
}

TEST(NumbersTest, ReadsTheLeadingDecimalNumber) {
  const std::tuple<const char*, double, int> cases[] = {{" +1,5x", 1.5, 5}, {"-.5e1", -5, 5},         {"abc", 0, 0},
                                                        {"inf", 0, 0},      {"0x10", 0, 1},           {"--1", 0, 0},
                                                        {"1e", 1, 1},       {"-1e999", -INFINITY, 6}, {"1e-999", 0, 6}};
  for (const auto& [text, value, length] : cases) {
    uint16_t consumed = 99;
    EXPECT_EQ(StrToDoubleExSep(text, consumed, ","), value) << text;
    EXPECT_EQ(consumed, length) << text;
  }
  uint32_t fractionDigits = 0;
  EXPECT_EQ(StrToDoubleSep("1,25", ",", &fractionDigits), 1.25);
  EXPECT_EQ(fractionDigits, 2U);
}

TEST(NumbersTest, ReadsIntegersAtTheirWidth) {
  uint16_t consumed = 0;
  EXPECT_EQ(StrToLong(" -12x", consumed), -12);
  EXPECT_EQ(consumed, 4);
  EXPECT_EQ(StrToULong("-1", consumed), UINT32_MAX);
  EXPECT_EQ(StringToLong("2147483648"), INT32_MAX);
  EXPECT_EQ(StringToLong("-99999999999999999999999"), INT32_MIN);
  EXPECT_EQ(StringToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(ParseHex("  -1F"), -31);
  EXPECT_EQ(ParseHex("1f"), 1);
  EXPECT_EQ(ParseOct("178"), 15);
}

}  // namespace
}  // namespace keldb

/*
 * Checks the calendar arithmetic behind KelDate and KelDateTime: agreement with the C library,
 * validation, moves, distances, week numbers and conversions. Values are written as decimal
 * numbers from year down to second, such as 20240229235959, and 0 is the null value. The last test
 * derives Bound from KelDateTime to watch how the load and store hooks enclose reads and changes.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "support/Raised.h"
#include "utils/date/KelDateConversions.h"
#include "utils/date/KelDateTime.h"

namespace keldb::kelDate {
namespace {

using test::Raised;

// Passing false takes the number as universal time, so the results don't depend on the machine's
// time zone.
KelDateTime At(double number) { return {number, false}; }

// Packs amounts the way dates are packed: 20103 with 130506 means 2 years, 1 month, 3 days, 13
// hours, 5 minutes and 6 seconds.
KelDateTime Interval(int32_t date, int32_t time = 0) {
  KelDateTimeDataType amounts;
  amounts.date = date;
  amounts.time = time;
  return KelDateTime(amounts);
}

TEST(CalendarTest, AgreesWithTheCLibraryFromTheYear1To9999) {
  const KelDateTimeDataType epoch = KelDateFromSeconds(0);
  // The step of 17 days is no multiple of a week, and the extra 4001 seconds shift the time of
  // day, so the samples vary in both.
  for (time_t seconds = -62135596800; seconds < 253402300800; seconds += 17 * 86400 + 4001) {
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    const KelDateTimeDataType value = KelDateFromSeconds(seconds);
    const KelDateTimeDataType expected = KelDateFromTm(parts);
    ASSERT_EQ(std::tie(value.date, value.time, value.leap), std::tie(expected.date, expected.time, expected.leap));
    ASSERT_EQ(KelDateSecondsBetween(epoch, value), seconds);
    // The C library counts weekdays and days of the year from 0, while these functions count from
    // 1.
    ASSERT_EQ(KelDateDayOfWeek(value, WeekStart::kSunday), parts.tm_wday + 1);
    ASSERT_EQ(KelDateFromDayOfYear(value.year(), parts.tm_yday + 1).date, value.date);
    char week[3];
    std::strftime(week, sizeof week, "%W", &parts);
    // %W puts the days before the first Monday in week 0, which is what kFullWeek with kMonday has
    // to give.
    ASSERT_EQ(KelDateWeekOfYear(value, FirstWeek::kFullWeek, WeekStart::kMonday), std::atoi(week)) << value.date;
  }
}

TEST(CalendarTest, NamesTheFirstPartThatIsRefused) {
  // Year, month and day are judged in that order: 20231340 is wrong in month and day but reports
  // the month. The null date 0 passes. 2400 is a leap year because 400 divides it, and 2100 is
  // not.
  const std::pair<int32_t, ResultCode> dates[] = {{0, kOk},
                                                  {24000229, kOk},
                                                  {21000229, kInvalidDay},
                                                  {20230431, kInvalidDay},
                                                  {20231340, kInvalidMonth},
                                                  {101, kInvalidYear},
                                                  {100000101, kInvalidYear}};
  for (const auto& test : dates) EXPECT_EQ(Raised([&] { KelDateValidateDateNumber(test.first, true); }), test.second);
  // Leading zeros vanish in a number, so 6000 is 00:60:00 and 60 is 00:00:60.
  const std::pair<int32_t, ResultCode> times[] = {
      {235959, kOk}, {240000, kInvalidHour}, {6000, kInvalidMinute}, {60, kInvalidSecond}};
  for (const auto& test : times) EXPECT_EQ(Raised([&] { KelDateValidateTimeNumber(test.first, true); }), test.second);
  // The constructors report the general kInvalidDate, unlike the validators above, which name the
  // part.
  EXPECT_EQ(Raised([] { KelDate(2023, 2, 30); }), kInvalidDate);
  EXPECT_EQ(Raised([] { KelDateTime(2023, 2, 28, 24, 0, 0, false); }), kInvalidDate);
  for (const int day : {0, 366}) EXPECT_EQ(Raised([&] { KelDate().SetDayOfYear(2023, day); }), kInvalidDay);
}

TEST(CalendarTest, MovesWithCarryAndClamping) {
  // AddMonths clamps to the end of the month, so 31 January becomes 28 February. Adding an
  // interval of one month carries instead: 31 February runs three days over, to 3 March.
  // Subtracting an interval clamps again. A move out of range returns false and changes nothing,
  // and a null value stays null.
  const struct {
    double from;
    std::function<void(KelDateTime&)> move;
    double to;
  } cases[] = {
      {20230131000000, [](auto& v) { v.AddMonths(1); }, 20230228000000},
      {20240229000000, [](auto& v) { v.AddYears(1); }, 20250228000000},
      {20230615000000, [](auto& v) { v.AddMonths(18); }, 20241215000000},
      {20230315000000, [](auto& v) { v.AddMonths(-3); }, 20221215000000},
      {20230315000000, [](auto& v) { EXPECT_FALSE(v.AddMonths(96000) || v.SubMonths(INT32_MIN)); }, 20230315000000},
      {20230310000000, [](auto& v) { v.SubDays(38); }, 20230131000000},
      {20231231235930, [](auto& v) { v.AddSeconds(45); }, 20240101000015},
      {20240301000000, [](auto& v) { v.SubMinutes(60); }, 20240229230000},
      {20230131120000, [](auto& v) { v = v + Interval(100); }, 20230303120000},
      {20230331120000, [](auto& v) { v = v - Interval(100); }, 20230228120000},
      {20230331120000, [](auto& v) { v.SubInterval(Interval(20103, 130506)); }, 20210224225454},
      {0, [](auto& v) { v.AddYears(1), v.AddMonths(1), v.SubDays(40), v.AddHours(48); }, 0},
  };
  for (const auto& test : cases) {
    KelDateTime value = At(test.from);
    test.move(value);
    EXPECT_EQ(value.ToNumber(), test.to) << std::fixed << test.from;
  }
  EXPECT_EQ((KelDate(20230331) - Interval(100)).GetNumber(), 20230228);
  EXPECT_EQ((++KelDate(20231231)).GetNumber(), 20240101);
}

// Distances count the boundaries crossed, not full units: the two seconds around New Year make one
// year, one month, one hour and one minute.
TEST(CalendarTest, DistancesCountBoundaries) {
  const KelDateTimeDataType before = At(20231231235959).GetData();
  const KelDateTimeDataType after = At(20240101000001).GetData();
  EXPECT_EQ(KelDateYearsBetween(before, after), 1);
  EXPECT_EQ(KelDateMonthsBetween(after, before), -1);
  EXPECT_EQ(KelDateHoursBetween(before, after), 1);
  EXPECT_EQ(KelDateMinutesBetween(after, before), -1);
  // One day leads to 1 January 2024, and the 366 days of that leap year make up the rest.
  EXPECT_EQ(KelDate::DaysBetween(KelDate(20231231), KelDate(20250101)), 367);
}

TEST(CalendarTest, FirstWeekFollowsItsRule) {
  const auto week = [](int32_t date, FirstWeek rule) { return KelDate(date).WeekOfYear(rule, WeekStart::kMonday); };
  // 1 January 2021 is a Friday, so its week has just three days in the new year. Under kFourDays
  // that is week 0 and Monday the 4th opens week 1; under kContainsJanuary1 the same Monday is
  // already in week 2.
  EXPECT_EQ(week(20210101, FirstWeek::kFourDays), 0);
  EXPECT_EQ(week(20210104, FirstWeek::kFourDays), 1);
  EXPECT_EQ(week(20260101, FirstWeek::kUserLocale), 1);
  EXPECT_EQ(week(20210104, FirstWeek::kContainsJanuary1), 2);
  EXPECT_EQ(At(20210101080000).FirstDayOfWeek(WeekStart::kSunday).ToNumber(), 20201227080000);
}

TEST(CalendarTest, NullDateHasNoMonthOrWeekday) {
  const KelDate null;
  EXPECT_EQ(null.DaysInMonth(), 0);
  EXPECT_EQ(null.DayOfWeek(WeekStart::kMonday), -1);
  EXPECT_EQ(null.DayName(true) + null.MonthName(true), "");
  EXPECT_TRUE(null.FirstDayOfWeek(WeekStart::kMonday).IsNull());
  EXPECT_LT(null, KelDate(10101));
}

TEST(CalendarTest, NumberAndSecondsFormsRoundTripOrRefuse) {
  for (const double good : {0.0, 10101000000.0, 9990302010203.0, 99991231235959.0})
    EXPECT_EQ(At(good).ToNumber(), good);
  KelDateTime value = At(20240229235959);
  for (const double bad : {-1.0, 20230229000000.0, 20230228240000.0, 99991231235960.0, 1e300}) {
    // SetNumber answers a bad number with false and assignment raises, but neither touches the
    // value, as the ToTime_t check after the loop shows.
    EXPECT_FALSE(value.SetNumber(bad));
    EXPECT_EQ(Raised<KelExceptDateTime>([&] { value = bad; }), kInvalidData);
  }
  EXPECT_EQ(value.ToTime_t(), 1709251199);
  EXPECT_EQ(value.SetTime_t(86400).ToNumber(), 19700102000000);
  // Zero seconds give the null value, not the first moment of 1970.
  EXPECT_TRUE(value.SetTime_t(0).IsNull());
  EXPECT_EQ(Raised([&] { value.SetTime_t(-5); }), kInvalidData);
  EXPECT_EQ(At(19691231000000).ToTime_t(), -1);
  // A signed 32-bit count of seconds ends in January 2038, so 2039 gives -1, as a date before 1970
  // does.
  EXPECT_EQ(At(20390101000000).ToTime_t(), -1);
}

// A value that lives elsewhere, as that of a record's field does.
class Bound : public KelDateTime {
 public:
  // Fetches the stored number before an access. Returning false makes the object read as null and
  // its setters fail.
  bool LoadHook() override { return available && SetNumber(stored, false); }
  bool StoreHook() override {
    // Converting through a plain KelDateTime keeps this object's own hooks out of the conversion.
    stored = KelDateTime(value_).ToNumber();
    return true;
  }

  double stored = 20240315100000;
  bool available = true;
};

TEST(CalendarTest, HooksSurroundEveryAccess) {
  Bound bound;
  EXPECT_EQ(KelDateTime(bound).GetYear(), 2024);
  bound.stored = 20200101000000;
  // Both calls load, change and store in turn: AddDays leaves 20200102000000, and SetTime starts
  // from that.
  EXPECT_TRUE(bound.AddDays(1) && bound.SetTime(8, 0, 0));
  EXPECT_FALSE(bound.Set(2023, 2, 30, 0, 0, 0));
  EXPECT_TRUE(bound.SetDateNumber(19990101));  // Stores nothing.
  EXPECT_EQ(bound.stored, 20200102080000);

  bound.available = false;
  EXPECT_TRUE(bound.IsNull());
  // The date is valid, but Set fails all the same because the value cannot be loaded.
  EXPECT_FALSE(bound.Set(2023, 2, 1, 0, 0, 0));
  EXPECT_EQ(bound.GetMonth(), -1);
  EXPECT_EQ(bound.Format("%Y"), "");
  EXPECT_EQ(Raised([&] { bound.DayOfYear(); }), kInvalidDate);
}

}  // namespace
}  // namespace keldb::kelDate

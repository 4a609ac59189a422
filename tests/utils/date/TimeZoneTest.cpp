/*
 * Checks the conversion between the universal time that KelDateTime stores and the local time that
 * callers see. UseZone sets the TZ variable and then drops the zone in use, so that the new rules
 * take effect. The fixture's destructor undoes both, so that no zone reaches a later test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/Clock.h"
#include "utils/date/KelDateConversions.h"
#include "utils/date/KelDateTime.h"

namespace keldb::kelDate {
namespace {

class TimeZoneTest : public ::testing::Test {
 protected:
  ~TimeZoneTest() override {
    unsetenv("TZ");
    platform::ReplaceTimeZone(std::nullopt);
  }

  static void UseZone(const char* rules) {
    setenv("TZ", rules, 1);
    platform::ReplaceTimeZone(std::nullopt);
  }
};

// POSIX counts offsets westwards, so CET-1 is one hour ahead of universal time. Summer time runs
// from the last Sunday in March to the last Sunday in October.
constexpr char kBudapest[] = "CET-1CEST,M3.5.0,M10.5.0/3";

TEST_F(TimeZoneTest, AgreesWithTheCLibraryHourByHour) {
  // North, south, a change on a Friday, half an hour of daylight saving, and none.
  for (const char* rules : {kBudapest, "EST5EDT,M3.2.0,M11.1.0", "AEST-10AEDT,M10.1.0,M4.1.0/3",
                            "IST-2IDT,M3.3.5,M10.5.0", "LHS-10:30LHD-11,M10.1.0,M4.1.0", "IST-5:30"}) {
    UseZone(rules);
    // Hourly steps over more than two years pass through the clock changes in both directions.
    for (int32_t seconds = 1'704'067'200; seconds < 1'770'000'000; seconds += 3600) {
      const time_t moment = seconds;
      std::tm local{};
      localtime_r(&moment, &local);
      const KelDateTime value(seconds, false);
      ASSERT_EQ(value.ToNumber(true), KelDateTime(KelDateFromTm(local)).ToNumber()) << rules << " at " << seconds;
      ASSERT_EQ(value.Format("%z"), local.tm_zone) << rules << " at " << seconds;
    }
  }
}

TEST_F(TimeZoneTest, LocalPartsAreStoredAsUniversalTime) {
  UseZone(kBudapest);
  // Noon in July is two hours ahead of universal time; midnight on 1 March is one hour ahead and
  // so falls on the day before.
  EXPECT_EQ(KelDateTime(2024, 7, 1, 12, 0, 0, true).ToNumber(), 20240701100000);
  EXPECT_EQ(KelDateTime(KelDate(20240301)).ToNumber(), 20240229230000);
  EXPECT_TRUE(KelDateTime(0.0, true).IsNull() && KelDate(KelDateTime()).IsNull());

  // In Budapest this moment is already 00:30 on 1 January 2024, hence the leap year and the date
  // below.
  KelDateTime value(20231231233000.0, false);
  EXPECT_TRUE(value.IsLeapYear(true));
  EXPECT_EQ(KelDate(value).GetNumber(), 20240101);
  ASSERT_TRUE(value.SetDate(2024, 7, 1, true));
  // SetDate kept the local time 00:30, which in July is 22:30 universal time on the day before.
  EXPECT_EQ(value.ToNumber(), 20240630223000);
  EXPECT_EQ(value.TruncateTime(true).ToNumber(), 20240630220000);
  // The two moments lie on either side of local midnight, which is 22:00 universal time.
  EXPECT_EQ(KelDateTime::DaysBetween(KelDateTime(20240630215959.0, false), value), 1);
  EXPECT_TRUE(KelDate(20240331).IsDaylightSaving() && !KelDate(20241027).IsDaylightSaving());
}

TEST_F(TimeZoneTest, OffsetIsCutToWholeHours) {
  UseZone("XYZ-1:30");
  int minutes = 0;
  EXPECT_EQ(KelDateTime().ZoneOffset(&minutes), 0);
  // The offset is what must be added to local time to reach universal time, so a zone 90 minutes
  // ahead gives -90, cut towards zero to -1 hour. The second argument turns the sign round.
  EXPECT_EQ(KelDate(20240101).ZoneOffset(&minutes), -1);
  EXPECT_EQ(minutes, -90);
  EXPECT_EQ(KelDateTime(20240701000000.0, false).ZoneOffset(&minutes, true), 1);
  EXPECT_EQ(minutes, 90);
}

}  // namespace
}  // namespace keldb::kelDate

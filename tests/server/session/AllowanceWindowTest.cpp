// The window that bounds what an account adds to the logs and the reserved data files in a minute or a day. Its time
// is an argument, so a day's bound is tried without a day's wait.
#include <gmock/gmock.h>

#include <chrono>
#include <cstddef>

#include "server/session/AllowanceWindow.h"

namespace keldb::test {
namespace {

using namespace std::chrono_literals;

constexpr size_t kAllowance = 100;
constexpr AllowanceWindow::Clock::duration kDay = 24h;

TEST(AllowanceWindowTest, WhatIsUsedInADayIsBoundedUntilTheDayEndsAndThenCountedAnew) {
  const AllowanceWindow::Clock::time_point start{};
  AllowanceWindow window{.start = start};
  EXPECT_TRUE(window.Take(start, kDay, kAllowance, 60));
  EXPECT_TRUE(window.Take(start + 1h, kDay, kAllowance, 40)) << "The allowance is had whole.";
  EXPECT_FALSE(window.Take(start + 2h, kDay, kAllowance, 1));
  EXPECT_EQ(window.used, kAllowance) << "A refused size is not counted.";

  // The day begins with the first use after the last one ended, not at a fixed hour.
  EXPECT_FALSE(window.Take(start + kDay - 1s, kDay, kAllowance, 1));
  EXPECT_TRUE(window.Take(start + kDay + 5h, kDay, kAllowance, 70));
  EXPECT_TRUE(window.Take(start + 2 * kDay + 4h, kDay, kAllowance, 30)) << "still the day that began at 29 h";
  EXPECT_FALSE(window.Take(start + 2 * kDay + 4h, kDay, kAllowance, 1));
  EXPECT_TRUE(window.Take(start + 2 * kDay + 5h, kDay, kAllowance, 1));
}

TEST(AllowanceWindowTest, OnceSaidFullAWindowTakesNothingMoreUntilItsEnd) {
  const AllowanceWindow::Clock::time_point start{};
  AllowanceWindow window{.start = start};
  EXPECT_FALSE(window.Take(start, kDay, kAllowance, kAllowance + 1)) << "A size over the whole allowance never fits.";
  window.saidFull = true;
  EXPECT_FALSE(window.Take(start + 1h, kDay, kAllowance, 1)) << "However little is asked.";
  EXPECT_EQ(window.used, 0U);
  EXPECT_TRUE(window.Take(start + kDay, kDay, kAllowance, 1));
  EXPECT_FALSE(window.saidFull);
}

}  // namespace
}  // namespace keldb::test

/*
 * Reads each limit within a range, falling back on the struct's own initial value; times pass
 * through as plain counts, in seconds for the login time and milliseconds for the slowing.
 */
#include "host/serve/AdmissionLimits.h"

#include "platform/Settings.h"

namespace keldb::host {
namespace {

constexpr uint32_t kLongestLoginTime = 3600;
// In milliseconds, so the same hour as the 3600 seconds above.
constexpr uint32_t kLongestLoginSlowing = 3600 * 1000;

}  // namespace

AdmissionLimits AdmissionLimits::FromEnvironment() {
  const AdmissionLimits defaults;
  AdmissionLimits limits;
  limits.loginTime = std::chrono::seconds(platform::WholeNumberSetting(
      "KELDB_LOGIN_TIMEOUT", 1, kLongestLoginTime, static_cast<uint32_t>(defaults.loginTime.count())));
  // At 0, HasRoom would refuse a reservation to an account that already has a waiting connection
  // counted.
  limits.waitingPerAccount =
      platform::WholeNumberSetting("KELDB_WAITING_PER_ACCOUNT", 1, kMaxConnections, defaults.waitingPerAccount);
  // Keeping every slot would leave none for anyone else.
  limits.keptSlots = platform::WholeNumberSetting("KELDB_KEPT_SLOTS", 0, kSlotCount / 2, defaults.keptSlots);
  limits.keptPlaces = platform::WholeNumberSetting("KELDB_KEPT_PLACES", 0, kMaxConnections / 2, defaults.keptPlaces);
  limits.loginSlowing = std::chrono::milliseconds(platform::WholeNumberSetting(
      "KELDB_LOGIN_SLOWING", 1, kLongestLoginSlowing, static_cast<uint32_t>(defaults.loginSlowing.count())));
  limits.requestBudget = platform::MemoryBudget();
  return limits;
}

}  // namespace keldb::host

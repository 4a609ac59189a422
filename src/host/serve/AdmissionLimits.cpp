#include "host/serve/AdmissionLimits.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Settings.h"

namespace keldb::host {
namespace {

constexpr uint32_t kLongestLoginTime = 3600;
constexpr uint32_t kLargestRequestBudget = uint32_t{1} << 20;  // MiB: a tebibyte.

// The variable's number in [lowest, highest], or `fallback` when it is unset. `unit` names what it counts, if anything.
uint32_t Read(const char* variable, uint32_t lowest, uint32_t highest, uint32_t fallback, std::string_view unit = {}) {
  const std::optional<std::string> text = platform::EnvironmentValue(variable);
  if (!text) return fallback;
  uint32_t value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || stop != end || value < lowest || value > highest) {
    const std::string counted = unit.empty() ? "" : " of " + std::string(unit);
    throw std::invalid_argument(std::string(variable) + " must be a whole number" + counted + " from " +
                                std::to_string(lowest) + " to " + std::to_string(highest));
  }
  return value;
}

}  // namespace

AdmissionLimits AdmissionLimits::FromEnvironment() {
  const AdmissionLimits defaults;
  AdmissionLimits limits;
  limits.loginTime = std::chrono::seconds(
      Read("KELDB_LOGIN_TIMEOUT", 1, kLongestLoginTime, static_cast<uint32_t>(defaults.loginTime.count())));
  limits.waitingPerAccount = Read("KELDB_WAITING_PER_ACCOUNT", 1, kMaxConnections, defaults.waitingPerAccount);
  // Keeping every slot would leave none for anyone else.
  limits.keptSlots = Read("KELDB_KEPT_SLOTS", 0, kSlotCount / 2, defaults.keptSlots);
  limits.keptPlaces = Read("KELDB_KEPT_PLACES", 0, kMaxConnections / 2, defaults.keptPlaces);
  limits.requestBudget = Read("KELDB_REQUEST_BUDGET", 1, kLargestRequestBudget, defaults.requestBudget, "MiB");
  return limits;
}

}  // namespace keldb::host

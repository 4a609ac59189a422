/*
 * Turns environment variables into settings: EnvironmentValue folds unset and empty into one case,
 * and the other readers put their fallback, their range check or their choice of folder on top of
 * it. The only state kept here is a flag that BecomeClientOfServer sets and nothing clears. It
 * changes what HomeDirectory answers, so it has to be set before a path is built from that answer.
 */
#include "platform/Settings.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "platform/Process.h"

namespace keldb::platform {
namespace {

// Keys made of the digits 1, 2 and 9 never scramble two capitals into the two cases of one letter, so scrambled names
// stay distinct under a character table that ignores case.
constexpr char kDefaultScramblerKey[] = "19221291";
constexpr char kDefaultInternalKey[] = "2911292119";

constexpr uint32_t kLargestMemoryBudget = uint32_t{1} << 20;  // MiB: a tebibyte.

std::atomic<bool> isClientOfServer = false;

}  // namespace

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return value;
}

uint32_t WholeNumberSetting(const char* variable, uint32_t lowest, uint32_t highest, uint32_t fallback,
                            std::string_view unit) {
  const std::optional<std::string> text = EnvironmentValue(variable);
  if (!text) return fallback;
  uint32_t value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  // from_chars takes no blank or sign before an unsigned number, and stops at the first character
  // that is no digit: "64MB" yields 64 with `stop` at the M, so only the comparison with `end`
  // refuses it.
  if (error != std::errc() || stop != end || value < lowest || value > highest) {
    const std::string counted = unit.empty() ? "" : " of " + std::string(unit);
    throw std::invalid_argument(std::string(variable) + " must be a whole number" + counted + " from " +
                                std::to_string(lowest) + " to " + std::to_string(highest));
  }
  return value;
}

uint32_t MemoryBudget() {
  return WholeNumberSetting("KELDB_REQUEST_BUDGET", 1, kLargestMemoryBudget, kDefaultMemoryBudget, "MiB");
}

std::string HomeDirectory() {
  if (const auto home = EnvironmentValue("KELDB_HOME")) {
    // Callers can append a name directly: "/srv/k" becomes "/srv/k/", while "/srv/k/" stays as it
    // is.
    return home->ends_with('/') || home->ends_with('\\') ? *home : *home + '/';
  }
  if (const auto server = isClientOfServer.load() ? ServerHomeDirectory() : std::nullopt) return *server;
  const std::string folder = FolderOf(ExecutablePath());
  return folder.empty() ? "./" : folder;
}

std::optional<std::string> ServerHomeDirectory() {
  // HomeDirectory returns from its first branch here, since the same variable is set; so the two
  // functions do not call each other endlessly.
  if (EnvironmentValue("KELDB_HOME")) return HomeDirectory();
  if (const auto user = EnvironmentValue("HOME")) return *user + "/.local/share/keldb/";
  return std::nullopt;
}

void BecomeClientOfServer() { isClientOfServer = true; }

std::optional<std::string> AdminPassword() { return EnvironmentValue("KELDB_ADMIN_PASSWORD"); }

std::string ScramblerKey() { return EnvironmentValue("KELDB_SCRAMBLER_KEY").value_or(kDefaultScramblerKey); }

std::string InternalKey() { return EnvironmentValue("KELDB_INTERNAL_KEY").value_or(kDefaultInternalKey); }

std::string LocaleName() { return EnvironmentValue("KELDB_LOCALE").value_or("C"); }

}  // namespace keldb::platform

/*
 * Finds out whether a trigger or a job uses a package's function, and if so words the refusal.
 * Triggers are matched by the ids of package and function, jobs by the two names in their action
 * text, regardless of case.
 */
#include "server/services/ServerOnlyFunctions.h"

#include <vector>

#include "server/services/SysDb.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

bool IsTriggersFunction(SysDb& sysDb, int32_t packageId, int32_t functionId) {
  DavTable triggers = sysDb.AllRows("TriggerList");
  while (triggers.ListNext()) {
    if (triggers.FieldByName("DllID").AsLong() == packageId && triggers.FieldByName("FncID").AsLong() == functionId) {
      return true;
    }
  }
  return false;
}

// Disabled jobs count too: enabling one needs no new load of the package.
bool IsJobsFunction(SysDb& sysDb, std::string_view package, std::string_view function) {
  DavTable jobs = sysDb.AllRows("jobs");
  while (jobs.ListNext()) {
    // An action that does not parse names no function, so it is skipped and the scan goes on.
    const std::optional<JobTarget> target = ParseJobAction(jobs.FieldByName("job_action").AsString());
    if (target && EqualsNoCase(target->package, package) && EqualsNoCase(target->function, function)) return true;
  }
  return false;
}

}  // namespace

std::optional<JobTarget> ParseJobAction(std::string_view action) {
  std::vector<std::string> pieces;
  SplitChar(action, pieces, ':');
  // Splitting "pack::func" at each colon leaves an empty piece between the two names; without this
  // line it would be taken for the function. Pieces after the second are ignored.
  std::erase(pieces, "");
  if (pieces.size() < 2) return std::nullopt;
  return JobTarget{pieces[0], pieces[1]};
}

std::optional<std::string> ServerOnlyReason(SrvSlot slot, int32_t packageId, std::string_view package,
                                            int32_t functionId, std::string_view function) {
  SysDb sysDb(slot, SysDb::Transaction::kJoin);
  // Triggers come first: a function used by both is reported as a trigger's, and the jobs are then
  // not read.
  const char* role = IsTriggersFunction(sysDb, packageId, functionId) ? "a trigger"
                     : IsJobsFunction(sysDb, package, function)       ? "a job"
                                                                      : nullptr;
  if (role == nullptr) return std::nullopt;
  return std::string(package) + "." + std::string(function) + " is " + role +
         "'s function, which only the server calls; it is not registered for clients";
}

}  // namespace keldb

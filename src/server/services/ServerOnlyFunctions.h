#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "keldb/keldb.h"

namespace keldb {

// A job's action, "package::function".
struct JobTarget {
  std::string package;
  std::string function;
};
std::optional<JobTarget> ParseJobAction(std::string_view action);

// Why a client may not call this function of a package, or nothing when he may. A function that a TRIGGERLIST row or a
// JOBS action of the slot's database names takes its input for a block that the server made, with addresses in it, so
// a client's bytes given to it would be read as the server's own. The rows are read at each call, so that a trigger
// added after the package was loaded counts as well. Throws when SYSDB cannot be read.
std::optional<std::string> ServerOnlyReason(SrvSlot slot, int32_t packageId, std::string_view package,
                                            int32_t functionId, std::string_view function);

}  // namespace keldb

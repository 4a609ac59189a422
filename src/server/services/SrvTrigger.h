#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tablelib/TriggerKind.h"

namespace keldb {

// One row of TRIGGERLIST, with the names that its log lines need.
struct SrvTrigger {
  TriggerKind kind = TriggerKind::kBeforeInsert;
  int32_t packageId = -1;
  int32_t functionId = -1;
  bool enabled = false;
  std::string packageName;
  std::string methodName;
  std::string tableText;
};

// The triggers of one table, of all kinds, in the order of their rows. Null when the table has none.
using TriggerList = std::shared_ptr<const std::vector<SrvTrigger>>;

}  // namespace keldb

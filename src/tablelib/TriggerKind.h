#pragma once

#include <cstdint>

#include "keldb/plugin.h"

namespace keldb {

// When a trigger fires. It is the MODE byte of TRIGGERLIST, which may hold other values too: those never fire.
enum class TriggerKind : uint8_t {
  kBeforeInsert = KELDB_BEFORE_INSERT,
  kOnInsert = KELDB_ON_INSERT,
  kAfterInsert = KELDB_AFTER_INSERT,
  kBeforeUpdate = KELDB_BEFORE_UPDATE,
  kOnUpdate = KELDB_ON_UPDATE,
  kAfterUpdate = KELDB_AFTER_UPDATE,
  kBeforeDelete = KELDB_BEFORE_DELETE,
  kOnDelete = KELDB_ON_DELETE,
  kAfterDelete = KELDB_AFTER_DELETE,
  kOnUserLogon = KELDB_ON_USER_LOGON,
  kOnUserLogoff = KELDB_ON_USER_LOGOFF,
};

}  // namespace keldb

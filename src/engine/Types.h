#pragma once

#include <cstdint>

namespace keldb::engine {

// Names a record within its tablespace for good: never 0, never reused. Physical order is address order.
using Address = uint32_t;
// Changes with every write of a record.
using Stamp = uint32_t;

enum class OpenMode { kShared, kExclusive };

enum class LockMode : char { kFree = 'f', kRead = 'r', kWrite = 'w' };

enum class UserStatus : uint32_t { kAbsent = 0, kIdle = 1, kInTransaction = 2, kWaitingForLock = 3 };

// What one task has done since it started, and the size of what it has open. Clients receive these bytes.
struct Statistics {
  uint64_t tablespacesOpened;
  uint64_t tablespacesOpen;
  uint64_t keyFinds;
  uint64_t keySteps;     // First, last, next and previous.
  uint64_t recordSteps;  // The same in physical order.
  uint64_t recordsRead;
  uint64_t recordsInserted;
  uint64_t recordsRewritten;
  uint64_t recordsDeleted;
  uint64_t transactionsBegun;
  uint64_t commits;
  uint64_t aborts;  // Failed commits among them.
  uint64_t locksGranted;
  uint64_t lockWaits;
  uint64_t lockTimeouts;
  uint64_t storedRecords;  // Committed, in the open tablespaces.
  uint64_t storedBytes;    // Of their data files.
  uint64_t reserved[16];   // Zero.
};
static_assert(sizeof(Statistics) == 264);

}  // namespace keldb::engine

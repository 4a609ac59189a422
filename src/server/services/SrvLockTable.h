#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keldb/keldb.h"
#include "utils/error/ResultCode.h"

namespace keldb {

// A record, as the lock table knows it: the database number and the record type count with their low 16 bits.
struct SrvLockKey {
  SrvLockKey(int32_t dbNumber, int32_t recordType, int32_t recordAddress)
      : db(static_cast<int16_t>(dbNumber)), recType(static_cast<int16_t>(recordType)), address(recordAddress) {}
  auto operator<=>(const SrvLockKey&) const = default;

  int16_t db;
  int16_t recType;
  int32_t address;
};

// The record locks of one database. They are advisory: clients agree through them, and neither the engine nor a write
// looks at them. Thread-safe.
class SrvLockTable {
 public:
  // kDuplicateKey when the record is locked already, even by the same owner; kOutOfMemory when the owner holds
  // kMaxKeptObjects.
  ResultCode LockRecord(std::string_view ownerId, std::string_view ownerName, const SrvLockKey& record);

  // Removes the lock whoever holds it; kNotFound when there is none.
  ResultCode UnlockRecord(const SrvLockKey& record);

  // The user name of the holder.
  std::optional<std::string> WhoMadeLock(const SrvLockKey& record) const;

  // In the order of their records.
  std::vector<SrvLockRow> GetRecLocks() const;

  void ReleaseByOwner(std::string_view ownerId);

 private:
  struct Owner {
    std::string id;
    std::string name;
  };

  void Forget(std::map<SrvLockKey, Owner>::const_iterator lock);

  mutable std::mutex mutex_;
  std::map<SrvLockKey, Owner> locks_;
  std::map<std::string, size_t> heldBy_;  // The number of locks of each owner that holds any, by its id as held.
};

}  // namespace keldb

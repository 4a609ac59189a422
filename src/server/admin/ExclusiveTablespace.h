#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Task.h"
#include "server/admin/DatabaseDirectory.h"

namespace keldb {

// One tablespace that the server has to itself in the record engine, for the length of a scope. The engine's errors go
// to the server log.
class ExclusiveTablespace {
 public:
  // Throws DbDescError with kDatabaseClosed. The second form takes the character table from another directory.
  ExclusiveTablespace(const DatabaseDirectory& directory, std::string_view name);
  ExclusiveTablespace(const DatabaseDirectory& directory, std::string_view name, const DatabaseDirectory& tableHolder);

  // The only initial row is the blob database's counters, without which it can store nothing.
  enum class Rows { kInitial, kNone };

  // Creates the files, or empties them.
  [[nodiscard]] engine::Status Initialize(Rows rows = Rows::kInitial);

  // The counters of the blob database stay: blobs that are stored would otherwise be numbered again.
  [[nodiscard]] engine::Status EmptyRecordType(int32_t recType);

  [[nodiscard]] engine::Status RebuildKeys() { return task_.RebuildKeys(kDb); }

 private:
  static constexpr int kDb = 0;

  engine::Status EnsureBlobCounters();

  DatabaseDirectory directory_;
  std::string name_;
  engine::Task task_;
};

}  // namespace keldb

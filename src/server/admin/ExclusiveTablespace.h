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

  // Creates the files, or empties them. The blob database gets its row of counters, without which it can store nothing.
  [[nodiscard]] engine::Status Initialize();
  [[nodiscard]] engine::Status InitializeWithoutRows() { return task_.Initialize(kDb); }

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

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

  // What the engine said of the last failure: its file, or its table and key, and why.
  const std::string& lastError() const { return lastError_; }

  // Gives each table that `options` (the content of a ".dbo" file) makes a single one, and that has no record, its
  // record: zeros, and 1 in each field that a counter names, so that the first record numbered from it is 1. A single
  // table takes no record once its tablespace is opened with the file, so nobody else can make it. Options of another
  // number of tables are left to the open that reads them to refuse.
  [[nodiscard]] engine::Status MakeSingleRecords(std::string_view options);

 private:
  static constexpr int kDb = 0;

  engine::Status EnsureBlobCounters();

  DatabaseDirectory directory_;
  std::string name_;
  std::string lastError_;
  engine::Task task_;
};

}  // namespace keldb

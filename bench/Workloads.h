#pragma once

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Keldb.h"
#include "Measure.h"
#include "Sqlite.h"

namespace keldb::bench {

// The measurements, which docs/performance.md describes. Each can run alone, checks what it reads, and throws when
// anything is wrong.
class Workloads {
 public:
  // `folder` is empty. All amounts of work scale with `records`, the size of the main table.
  Workloads(std::string folder, int32_t records, int rounds);

  Times Find();
  Times Walk();
  Times List();
  Times Load();
  Times Commit() { return CommitsBy(1); }
  Times Commit8() { return CommitsBy(kUsers); }
  Times Find8();
  Times SqlInsert();
  Times SqlSelect();
  Times SqlGrowth();
  Times Socket();
  // Small calls through the socket while other clients loop on calls of 100 KiB, against the same alone.
  Times LargeCalls();
  // Not a time: the memory that parsing takes, in bytes for each byte of SQL text, at its peak.
  Times SqlParseMemory();
  // Of the database as the main table leaves it.
  Times Archive();
  Times Restore();
  // The first open of the main table's tablespace, against LMDB's own open of its data file and a read of every record.
  Times FirstOpen();

 private:
  static constexpr size_t kUsers = 8;

  // The same table on both sides.
  struct Pair {
    Pair(const KeldbTable& ours, const std::string& file) : table(ours), keldb(ours), sqlite(file, ours.name) {}

    KeldbTable table;
    KeldbUser keldb;
    SqliteUser sqlite;
  };

  // Times the same work on both sides of the main table, after a round of it that fills the caches.
  template <class Work>
  Times Compare(Work work);
  Pair& MainTable();
  std::string NewSqliteFile();
  // The items with the ids from `first` on, in random order.
  std::vector<Item> Items(int32_t count, int32_t first = 0);
  std::vector<int32_t> RandomNumbers(int32_t count, int32_t limit);
  Times CommitsBy(size_t users);

  const std::string folder_;
  const int32_t records_;
  const int rounds_;
  std::mt19937 random_;
  int sqliteFiles_ = 0;
  KeldbServer server_;
  std::optional<Pair> main_;
};

}  // namespace keldb::bench

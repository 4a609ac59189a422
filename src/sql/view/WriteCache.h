#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "sql/view/RowStore.h"

namespace keldb {

// All that has happened to one row since the last write-back.
struct CacheEntry {
  enum Operation : uint8_t { kDeleted = 1, kNew = 2, kModified = 4 };

  bool Has(Operation operation) const { return (operations & operation) != 0; }

  uint8_t operations = 0;
  Bytes record;  // As the latest change left it.
};

// The changes to an in-memory table that the server has not seen yet. They are filed by master row, which is how they
// are written back, and a deleted row is in no row list any more.
class WriteCache {
 public:
  void Merge(CacheEntry::Operation operation, RowId masterRow, RowId row, ByteView record) {
    CacheEntry& entry = entries_[{masterRow, row}];
    entry.record.assign(record.begin(), record.end());
    entry.operations |= operation;
  }

  // Null for a row that has not changed.
  const CacheEntry* Find(RowId masterRow, RowId row) const {
    const auto found = entries_.find({masterRow, row});
    return found == entries_.end() ? nullptr : &found->second;
  }

  std::vector<RowId> DeletedRows(RowId masterRow) const {
    std::vector<RowId> rows;
    const auto end = entries_.upper_bound({masterRow, kRootRows});
    for (auto entry = entries_.lower_bound({masterRow, 0}); entry != end; ++entry) {
      if (entry->second.Has(CacheEntry::kDeleted)) rows.push_back(entry->first.second);
    }
    return rows;
  }

  void Remove(RowId masterRow, RowId row) { entries_.erase({masterRow, row}); }
  void Clear() { entries_.clear(); }
  bool IsEmpty() const { return entries_.empty(); }

 private:
  std::map<std::pair<RowId, RowId>, CacheEntry> entries_;
};

}  // namespace keldb

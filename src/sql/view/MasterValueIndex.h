#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sql/view/Column.h"
#include "tablelib/TableTypes.h"

namespace keldb {

// The link values of all rows of a master table, in the terms of a detail table's columns. It lets one find fetch the
// detail rows of every master row, and tells for each record fetched which master rows it belongs to.
class MasterValueIndex {
 public:
  struct Entry {
    int32_t masterIndex;
    std::vector<Column::Value> values;  // One for each column.
  };

  // Entries with a value that its column cannot hold have no detail rows, and are left out.
  MasterValueIndex(std::vector<Column> columns, std::vector<Entry> entries);

  // Copies of `pattern`, one for each distinct value of the first `keyColumns` columns, with that value stored.
  Bytes SearchRecords(ByteView pattern, size_t keyColumns) const;

  // The entries whose values all equal the record's, in the order of the master rows.
  std::span<const Entry> Find(const uint8_t* record) const;

 private:
  Order Compare(const Entry& a, const Entry& b, size_t columns) const;
  Order Compare(const uint8_t* record, const Entry& entry) const;

  std::vector<Column> columns_;
  std::vector<Entry> entries_;  // Ordered by their values.
};

}  // namespace keldb

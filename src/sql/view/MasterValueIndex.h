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
    // The first column's value, if that is a number. Most links are one number, and are then sorted and searched
    // without a look at anything but the entries.
    double lead;
    int32_t masterIndex;
  };

  // `values` has, column after column, a value for each of the `masterRows`. Rows with a value that its column cannot
  // hold have no detail rows, and are left out.
  MasterValueIndex(std::vector<Column> columns, std::vector<Column::Value> values, size_t masterRows);

  // Copies of `pattern`, one for each distinct value of the first `keyColumns` columns, with that value stored.
  Bytes SearchRecords(ByteView pattern, size_t keyColumns) const;

  // The entries whose values all equal the record's, in the order of the master rows.
  std::span<const Entry> Find(const uint8_t* record) const;

 private:
  const Column::Value& ValueOf(const Entry& entry, size_t column) const {
    return values_[column * masterRows_ + static_cast<size_t>(entry.masterIndex)];
  }
  Order Compare(const Entry& a, const Entry& b, size_t columns) const;
  Order Compare(const uint8_t* record, double lead, const Entry& entry) const;

  std::vector<Column> columns_;
  std::vector<Column::Value> values_;
  size_t masterRows_;
  size_t leadColumns_;          // 1 when the entries carry the first column, else 0.
  std::vector<Entry> entries_;  // Ordered by their values.
};

}  // namespace keldb

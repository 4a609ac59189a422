#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "tablelib/TableTypes.h"

namespace keldb {

// Names a row within its store. Ids count up from 0 and are not used again until the store is cleared.
using RowId = uint32_t;

// The master row id of rows that have no master.
inline constexpr RowId kRootRows = UINT32_MAX;

// A sequence of rows, in the order of their ids until it is sorted. Taking a row off either end costs constant time.
class RowList {
 public:
  int32_t size() const { return static_cast<int32_t>(ids_.size() - first_); }
  bool Holds(int32_t index) const { return index >= 0 && index < size(); }
  RowId operator[](int32_t index) const { return rows()[static_cast<size_t>(index)]; }
  std::span<const RowId> rows() const { return std::span(ids_).subspan(first_); }
  // -1 when the row is not in the list.
  int32_t IndexOf(RowId row) const;

  void Append(RowId row) { ids_.push_back(row); }
  void Erase(RowId row);

  // Empty until the list is sorted.
  const std::string& sortField() const { return sortField_; }
  void SetSorted(std::vector<RowId> rows, std::string field);

 private:
  std::vector<RowId> ids_;
  size_t first_ = 0;  // The ids before it have been erased.
  std::string sortField_;
};

// Copies of records. Each row is in the sequence of all rows and in the list of its master row.
//
// The records lie back to back in the order of their ids. A removed row's room is taken back when the store is cleared.
class RowStore {
 public:
  explicit RowStore(size_t recordSize = 0) : recordSize_(recordSize) {}

  // For this many more rows.
  void Reserve(size_t rows);
  // `record` must not lie in this store. A failure leaves the store as it was.
  RowId Add(RowId masterRow, ByteView record);
  void Update(RowId row, ByteView record);
  // The master row's list stays, even when it is left empty.
  void Remove(RowId row);
  // Removes the rows of a master row together with their list.
  void RemoveList(RowId masterRow);
  void Clear() { *this = RowStore(recordSize_); }

  // Valid until the next Add.
  ByteView Record(RowId row) const { return ByteView(records_).subspan(row * recordSize_, recordSize_); }
  RowId MasterOf(RowId row) const { return masterRows_[row]; }

  RowList& all() { return all_; }
  const RowList& all() const { return all_; }
  // Null when the master row never had a row here.
  RowList* FindList(RowId masterRow);
  const RowList* FindList(RowId masterRow) const;
  // Each master row's list, in no particular order.
  template <typename Visit>
  void ForEachList(const Visit& visit) {
    if (rootList_) visit(*rootList_);
    for (auto& [masterRow, list] : lists_) visit(list);
  }

  // -1 when the row is not there.
  int32_t IndexOf(RowId row) const { return all_.IndexOf(row); }
  int32_t IndexInList(RowId masterRow, RowId row) const;

 private:
  // Made empty when the master row has none.
  RowList& ListOf(RowId masterRow);

  size_t recordSize_;
  Bytes records_;
  std::vector<RowId> masterRows_;  // By row id.
  RowList all_;
  // The rows without a master apart, since most tables have only those, and a map would take its room for them anew
  // in every statement.
  std::optional<RowList> rootList_;
  std::unordered_map<RowId, RowList> lists_;  // Of the other master rows.
};

}  // namespace keldb

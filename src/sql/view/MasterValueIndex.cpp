/*
 * Sorts the master rows by their link values, so that rows with equal values stand side by side.
 * SearchRecords uses this to write one search record per distinct key, and Find uses it to map a
 * fetched record back to its rows by binary search. Both rest on the order set up in the
 * constructor, which the two Compare methods must share.
 */
#include "sql/view/MasterValueIndex.h"

#include <algorithm>

#include "utils/container/MakeRoom.h"

namespace keldb {

// Values lie column after column: with 3 master rows, row 2 of column 1 is values_[5].
MasterValueIndex::MasterValueIndex(std::vector<Column> columns, std::vector<Column::Value> values, size_t masterRows)
    : columns_(std::move(columns)),
      values_(std::move(values)),
      masterRows_(masterRows),
      leadColumns_(columns_.empty() || columns_.front().order().isString() ? 0 : 1) {
  MakeRoom(entries_, masterRows);
  for (Entry entry{}; static_cast<size_t>(entry.masterIndex) < masterRows; ++entry.masterIndex) {
    size_t held = 0;
    while (held < columns_.size() && columns_[held].Holds(ValueOf(entry, held))) ++held;
    if (held < columns_.size()) continue;
    // For a string column lead stays 0 in every entry, so comparing leads gives equal and the
    // columns decide.
    if (leadColumns_ != 0) entry.lead = std::get<double>(ValueOf(entry, 0));
    entries_.push_back(entry);
  }
  // Stability keeps equal entries in master row order, which Find passes on.
  std::ranges::stable_sort(
      entries_, [this](const Entry& a, const Entry& b) { return Compare(a, b, columns_.size()) == Order::kBelow; });
}

// Comparing neighbours suffices because the entries are sorted. Values (5,1), (5,2), (7,1) with
// one key column give two records, for 5 and 7.
Bytes MasterValueIndex::SearchRecords(ByteView pattern, size_t keyColumns) const {
  const auto isNewValue = [&](size_t i) {
    return i == 0 || Compare(entries_[i - 1], entries_[i], keyColumns) != Order::kEqual;
  };
  size_t count = 0;
  for (size_t i = 0; i < entries_.size(); ++i) count += isNewValue(i) ? 1 : 0;

  Bytes records;
  MakeRoom(records, count * pattern.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!isNewValue(i)) continue;
    uint8_t* record = std::to_address(records.insert(records.end(), pattern.begin(), pattern.end()));
    for (size_t column = 0; column < keyColumns; ++column) {
      columns_[column].Store(column < leadColumns_ ? entries_[i].lead : ValueOf(entries_[i], column), record);
    }
  }
  return records;
}

// For leads 3, 5, 5, 8 and a record with 5, the span covers indexes 1 and 2. Without a match it is
// empty. It points into entries_, so it must not outlive the index.
std::span<const MasterValueIndex::Entry> MasterValueIndex::Find(const uint8_t* record) const {
  const double lead = leadColumns_ != 0 ? columns_.front().order().NumberIn(record) : 0;
  const auto first = std::ranges::partition_point(
      entries_, [&](const Entry& entry) { return Compare(record, lead, entry) == Order::kAbove; });
  return {first, std::find_if(first, entries_.end(),
                              [&](const Entry& entry) { return Compare(record, lead, entry) != Order::kEqual; })};
}

Order MasterValueIndex::Compare(const Entry& a, const Entry& b, size_t columns) const {
  // With no columns to compare, all entries are equal, even if their leads differ.
  Order order = columns == 0 ? Order::kEqual : FieldOrder::CompareNumbers(a.lead, b.lead);
  for (size_t i = leadColumns_; order == Order::kEqual && i < columns; ++i) {
    order = columns_[i].Compare(ValueOf(a, i), ValueOf(b, i));
  }
  return order;
}

Order MasterValueIndex::Compare(const uint8_t* record, double lead, const Entry& entry) const {
  Order order = FieldOrder::CompareNumbers(lead, entry.lead);
  for (size_t i = leadColumns_; order == Order::kEqual && i < columns_.size(); ++i) {
    order = columns_[i].Compare(record, ValueOf(entry, i));
  }
  return order;
}

}  // namespace keldb

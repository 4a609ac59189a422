#include "sql/view/MasterValueIndex.h"

#include <algorithm>

namespace keldb {

MasterValueIndex::MasterValueIndex(std::vector<Column> columns, std::vector<Entry> entries)
    : columns_(std::move(columns)), entries_(std::move(entries)) {
  std::erase_if(entries_,
                [this](const Entry& entry) { return !std::ranges::equal(columns_, entry.values, &Column::Holds); });
  std::ranges::stable_sort(
      entries_, [this](const Entry& a, const Entry& b) { return Compare(a, b, columns_.size()) == Order::kBelow; });
}

Bytes MasterValueIndex::SearchRecords(ByteView pattern, size_t keyColumns) const {
  Bytes records;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (i > 0 && Compare(entries_[i - 1], entries_[i], keyColumns) == Order::kEqual) continue;
    records.insert(records.end(), pattern.begin(), pattern.end());
    uint8_t* record = records.data() + records.size() - pattern.size();
    for (size_t column = 0; column < keyColumns; ++column) columns_[column].Store(entries_[i].values[column], record);
  }
  return records;
}

std::span<const MasterValueIndex::Entry> MasterValueIndex::Find(const uint8_t* record) const {
  const auto first = std::ranges::partition_point(
      entries_, [&](const Entry& entry) { return Compare(record, entry) == Order::kAbove; });
  return {first, std::find_if(first, entries_.end(),
                              [&](const Entry& entry) { return Compare(record, entry) != Order::kEqual; })};
}

Order MasterValueIndex::Compare(const Entry& a, const Entry& b, size_t columns) const {
  for (size_t i = 0; i < columns; ++i) {
    if (const Order order = columns_[i].Compare(a.values[i], b.values[i]); order != Order::kEqual) return order;
  }
  return Order::kEqual;
}

Order MasterValueIndex::Compare(const uint8_t* record, const Entry& entry) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (const Order order = columns_[i].Compare(record, entry.values[i]); order != Order::kEqual) return order;
  }
  return Order::kEqual;
}

}  // namespace keldb

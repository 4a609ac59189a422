#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tablelib/TableTypes.h"

namespace keldb {

// Record images of one table, back to back, with a current index.
//
// Erased records leave one gap that follows the erasures, so a walk that deletes as it goes costs constant time per
// record, as appending does.
class RecordList {
 public:
  explicit RecordList(size_t recordSize) : recordSize_(recordSize) {}

  int32_t count() const;
  bool Holds(int32_t index) const { return index >= 0 && index < count(); }

  // -1 is before the first record. The index may also stand past the last one.
  int32_t currentIndex() const { return currentIndex_; }
  void SetCurrentIndex(int32_t index) { currentIndex_ = index; }

  // The list must hold `index`. The view lasts until the list changes.
  ByteView At(int32_t index) const { return {data_.data() + OffsetOf(index), recordSize_}; }
  std::span<uint8_t> At(int32_t index) { return {data_.data() + OffsetOf(index), recordSize_}; }

  // All records as one block. Closing the gap ends the views that At gave.
  ByteView Records();

  // Adds the whole records of the block, which must not lie inside this list. The current index stays.
  void Append(ByteView records);

  // The list must hold `index`. The current index stays.
  void Erase(int32_t index);

  // Puts the records in the order of these indexes, which name each of them once. The current index stays.
  void Reorder(std::span<const int32_t> indexes);

  // Leaves no record and the current index at -1.
  void Clear();

 private:
  size_t OffsetOf(int32_t index) const;
  void MoveGapTo(size_t offset);
  void CloseGap();

  Bytes data_;
  size_t recordSize_;
  size_t gapOffset_ = 0;
  size_t gapSize_ = 0;
  int32_t currentIndex_ = -1;
};

}  // namespace keldb

#include "tablelib/RecordList.h"

#include <cstring>
#include <utility>

#include "utils/container/MakeRoom.h"

namespace keldb {

int32_t RecordList::count() const {
  return recordSize_ == 0 ? 0 : static_cast<int32_t>((data_.size() - gapSize_) / recordSize_);
}

ByteView RecordList::Records() {
  CloseGap();
  return data_;
}

void RecordList::Append(ByteView records) {
  if (recordSize_ == 0) return;
  records = records.first(records.size() - records.size() % recordSize_);
  MakeRoom(data_, records.size());
  data_.insert(data_.end(), records.begin(), records.end());
}

void RecordList::Erase(int32_t index) {
  const size_t offset = static_cast<size_t>(index) * recordSize_;
  if (index == count() - 1 && offset >= gapOffset_) {
    data_.resize(data_.size() - recordSize_);
  } else {
    MoveGapTo(offset);
    gapSize_ += recordSize_;
  }
  // A list used as a queue would otherwise grow without bound.
  if (gapSize_ > data_.size() / 2) CloseGap();
}

void RecordList::Reorder(std::span<const int32_t> indexes) {
  RecordList ordered(recordSize_);
  ordered.data_.reserve(indexes.size() * recordSize_);
  for (const int32_t index : indexes) ordered.Append(At(index));
  ordered.currentIndex_ = currentIndex_;
  *this = std::move(ordered);
}

void RecordList::Clear() {
  // Finds of one record reuse the storage; that of a long list is given back.
  if (data_.capacity() > recordSize_) data_ = Bytes();
  data_.clear();
  gapOffset_ = 0;
  gapSize_ = 0;
  currentIndex_ = -1;
}

size_t RecordList::OffsetOf(int32_t index) const {
  const size_t offset = static_cast<size_t>(index) * recordSize_;
  return offset < gapOffset_ ? offset : offset + gapSize_;
}

void RecordList::MoveGapTo(size_t offset) {
  if (gapSize_ != 0) {
    uint8_t* const base = data_.data();
    if (offset < gapOffset_) {
      std::memmove(base + offset + gapSize_, base + offset, gapOffset_ - offset);
    } else {
      std::memmove(base + gapOffset_, base + gapOffset_ + gapSize_, offset - gapOffset_);
    }
  }
  gapOffset_ = offset;
}

void RecordList::CloseGap() {
  MoveGapTo(data_.size() - gapSize_);
  data_.resize(gapOffset_);
  gapOffset_ = 0;
  gapSize_ = 0;
}

}  // namespace keldb

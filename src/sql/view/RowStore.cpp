#include "sql/view/RowStore.h"

#include <algorithm>
#include <utility>

#include "utils/container/MakeRoom.h"
#include "utils/container/ScopeGuard.h"

namespace keldb {

int32_t RowList::IndexOf(RowId row) const {
  const std::span<const RowId> ids = rows();
  const auto found = sortField_.empty() ? std::ranges::lower_bound(ids, row) : std::ranges::find(ids, row);
  return found != ids.end() && *found == row ? static_cast<int32_t>(found - ids.begin()) : -1;
}

void RowList::Erase(RowId row) {
  const int32_t index = IndexOf(row);
  if (index < 0) return;
  const auto begin = ids_.begin() + static_cast<ptrdiff_t>(first_);
  if (index > size() / 2) {
    ids_.erase(begin + index);
  } else {
    std::move_backward(begin, begin + index, begin + index + 1);
    ++first_;
  }
}

void RowList::SetSorted(std::vector<RowId> rows, std::string field) {
  ids_ = std::move(rows);
  first_ = 0;
  sortField_ = std::move(field);
}

void RowStore::Reserve(size_t rows) {
  MakeRoom(records_, rows * recordSize_);
  MakeRoom(masterRows_, rows);
}

RowId RowStore::Add(RowId masterRow, ByteView record) {
  const auto row = static_cast<RowId>(masterRows_.size());
  RowList& list = ListOf(masterRow);
  ScopeGuard undo([&] {
    records_.resize(row * recordSize_);
    all_.Erase(row);
    list.Erase(row);
  });
  records_.insert(records_.end(), record.data(), record.data() + recordSize_);
  all_.Append(row);
  list.Append(row);
  masterRows_.push_back(masterRow);
  undo.Dismiss();
  return row;
}

void RowStore::Update(RowId row, ByteView record) {
  std::ranges::copy(record.first(recordSize_), records_.data() + row * recordSize_);
}

void RowStore::Remove(RowId row) {
  all_.Erase(row);
  if (RowList* list = FindList(MasterOf(row))) list->Erase(row);
}

void RowStore::RemoveList(RowId masterRow) {
  const RowList* list = FindList(masterRow);
  if (list == nullptr) return;
  for (const RowId row : list->rows()) all_.Erase(row);
  if (masterRow == kRootRows) {
    rootList_.reset();
  } else {
    lists_.erase(masterRow);
  }
}

RowList& RowStore::ListOf(RowId masterRow) {
  if (masterRow != kRootRows) return lists_[masterRow];
  return rootList_ ? *rootList_ : rootList_.emplace();
}

RowList* RowStore::FindList(RowId masterRow) { return const_cast<RowList*>(std::as_const(*this).FindList(masterRow)); }

const RowList* RowStore::FindList(RowId masterRow) const {
  if (masterRow == kRootRows) return rootList_ ? &*rootList_ : nullptr;
  const auto found = lists_.find(masterRow);
  return found == lists_.end() ? nullptr : &found->second;
}

int32_t RowStore::IndexInList(RowId masterRow, RowId row) const {
  const RowList* list = FindList(masterRow);
  return list == nullptr ? -1 : list->IndexOf(row);
}

}  // namespace keldb

// The record list: stepping, editing, searching, sorting and aggregates. Nothing here calls the server.
#include <algorithm>
#include <numeric>

#include "tablelib/Aggregator.h"
#include "tablelib/DavFld.h"
#include "tablelib/DbDesc.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

std::vector<int32_t> AscendingOrder(const RecordList& list, const DavFld& field) {
  std::vector<int32_t> order(static_cast<size_t>(list.count()));
  std::iota(order.begin(), order.end(), 0);
  if (order.size() < 2) return order;
  std::vector<FieldValue> values;
  values.reserve(order.size());
  for (const int32_t index : order) values.push_back(field.ValueIn(list.At(index)));
  std::ranges::stable_sort(order, {},
                           [&](int32_t index) -> const FieldValue& { return values[static_cast<size_t>(index)]; });
  return order;
}

}  // namespace

void DbDesc::ResetList(std::string_view table) {
  Table& target = TableOf(table);
  target.altListActive = true;
  target.ClearList();
}

bool DbDesc::UseAltList(std::string_view table, bool alternate) {
  return SetAltList(RecordIdOrThrow(table), alternate);
}

bool DbDesc::SetAltList(int32_t recordId, bool alternate) {
  if (recordId < kFirstRecordType || recordId - kFirstRecordType >= std::ssize(tables_)) return false;
  TableAt(recordId - kFirstRecordType).altListActive = alternate;
  return true;
}

int32_t DbDesc::ListCount(std::string_view table) const { return TableOf(table).list().count(); }

int32_t DbDesc::ListPos(std::string_view table) const { return TableOf(table).list().currentIndex(); }

bool DbDesc::ListNext(std::string_view table) {
  Table& target = TableOf(table);
  return target.GoTo(target.list().currentIndex() + 1);
}

bool DbDesc::ListMove(Step step, std::string_view table) {
  Table& target = TableOf(table);
  target.ClearBuffer();
  const int32_t current = target.list().currentIndex();
  const int32_t last = target.list().count() - 1;
  if (last < 0) return false;
  switch (step) {
    case Step::kFirst:
      return target.GoTo(0);
    case Step::kPrev:
      return current > 0 && target.GoTo(current - 1);
    case Step::kNext:
      return current < last && target.GoTo(current + 1);
    case Step::kLast:
      return target.GoTo(last);
    case Step::kBeforeFirst:
      target.GoTo(-1);
      return true;
    default:
      Throw(kBadMoveDirection, table);
  }
}

bool DbDesc::ListGo(std::string_view table, int32_t index) {
  if (index < -1) return false;
  Table& target = TableOf(table);
  if (index >= target.list().count()) return false;
  target.GoTo(index);
  return true;
}

bool DbDesc::ListUpdate(std::string_view table, IfMissing ifMissing) {
  Table& target = TableOf(table);
  RecordList& list = target.list();
  if (!list.Holds(list.currentIndex())) {
    if (ifMissing == IfMissing::kThrow) Throw(kNotFound, table);
    return false;
  }
  std::ranges::copy(target.buffer, list.At(list.currentIndex()).begin());
  return true;
}

bool DbDesc::ListDeleteAt(std::string_view table, int32_t index) {
  if (index < 0) return false;
  Table& target = TableOf(table);
  RecordList& list = target.list();
  if (!list.Holds(index)) return false;
  list.Erase(index);

  const int32_t count = list.count();
  const int32_t current = list.currentIndex();
  if (count == 0) {
    target.ClearBuffer();
  } else if (current == count) {
    target.Show(count - 1);
  } else if (current == index) {
    target.Show(index);
  }
  if (current > count) {
    list.SetCurrentIndex(count);
  } else if (current < count && current > index) {
    list.SetCurrentIndex(current - 1);
  }
  return true;
}

bool DbDesc::ListClear(std::string_view table) {
  Table* found = TryTable(table);
  if (found != nullptr) found->ClearList();
  return found != nullptr;
}

void DbDesc::ListAppendBuffer(std::string_view table) {
  Table& target = TableOf(table);
  target.list().Append(target.buffer);
}

bool DbDesc::ListAppendValues(std::string_view table, std::string_view field, const std::vector<std::string>& values) {
  return ListAppendColumns(table, {{std::string(field), values}});
}

bool DbDesc::ListAppendColumns(std::string_view table, const FieldColumns& columns) {
  Table& target = TableOf(table);
  if (columns.empty()) return false;
  const size_t count = columns.begin()->second.size();
  Bytes records(count * target.recordSize());
  for (const auto& [field, values] : columns) {
    const int32_t number = FieldNumberOrThrow(table, field);
    const FieldPlace place = PlaceOf(number);
    if (!place.entry.hasValue()) continue;
    for (size_t i = 0; i < std::min(count, values.size()); ++i) {
      TextToField(std::span(records).subspan(i * target.recordSize() + place.offset), values[i], number);
    }
  }
  target.list().Append(records);
  return count != 0;
}

ByteView DbDesc::ListRecords(std::string_view table) { return TableOf(table).list().Records(); }

std::optional<Bytes> DbDesc::CopyRecordList(std::string_view table) {
  const ByteView records = ListRecords(table);
  if (records.empty()) return std::nullopt;
  try {
    return Bytes(records.begin(), records.end());
  } catch (const std::bad_alloc&) {
    Throw(kOutOfMemory);
  }
}

void DbDesc::SetRecordList(std::string_view table, ByteView records) { TableOf(table).SetList(records); }

void DbDesc::AppendRecordList(std::string_view table, ByteView records) { TableOf(table).list().Append(records); }

void DbDesc::SetList(int32_t recordIndex, ByteView records) { TableAt(recordIndex).SetList(records); }

void DbDesc::AppendToList(int32_t recordIndex, ByteView records) { TableAt(recordIndex).list().Append(records); }

void DbDesc::ClearList(int32_t recordIndex) { TableAt(recordIndex).ClearList(); }

int32_t DbDesc::ListFindIndex(std::string_view table, std::string_view field, std::string_view value, int32_t start) {
  return ListFindWhereIndex(table, {{std::string(field), std::string(value)}}, start);
}

int32_t DbDesc::ListFindWhereIndex(std::string_view table, const FieldConditions& conditions, int32_t start) {
  if (start < 0) return -1;
  Table& target = TableOf(table);
  const RecordList& list = target.list();
  const int32_t count = list.count();
  target.ClearBuffer();
  if (start >= count) return -1;

  std::vector<std::pair<DavFld, FieldValue>> wanted;
  wanted.reserve(conditions.size());
  for (const auto& [name, text] : conditions) {
    const DavFld field(this, table, name);
    wanted.emplace_back(field, field.ValueOf(text));
  }
  const auto matches = [&](ByteView record) {
    return std::ranges::all_of(wanted, [&](const auto& each) { return each.first.ValueIn(record) == each.second; });
  };
  int32_t index = start;
  while (index < count && !matches(list.At(index))) ++index;

  // Without a current record the buffer shows the last one examined.
  if (!target.Show(list.currentIndex())) target.Show(std::min(index, count - 1));
  return index < count ? index : -1;
}

bool DbDesc::ListFind(std::string_view table, std::string_view field, std::string_view value, int32_t start) {
  const int32_t index = ListFindIndex(table, field, value, start);
  return index != -1 && ListGo(table, index);
}

bool DbDesc::ListFindWhere(std::string_view table, const FieldConditions& conditions, int32_t start) {
  const int32_t index = ListFindWhereIndex(table, conditions, start);
  return index != -1 && ListGo(table, index);
}

int32_t DbDesc::ListFindDelete(std::string_view table, std::string_view field, std::string_view value, int32_t start) {
  const int32_t index = ListFindIndex(table, field, value, start);
  ListDeleteAt(table, index);
  return index;
}

void DbDesc::ListDeleteAll(std::string_view table, std::string_view field, std::string_view value, int32_t start) {
  while (start >= 0) start = ListFindDelete(table, field, value, start);
}

void DbDesc::ListSort(std::string_view table, std::string_view field, SortOrder order) {
  std::string name = ToUpper(field.empty() ? StateOf(table).sortField : field);
  Table& target = TableOf(table);
  RecordList& list = target.list();
  std::vector<int32_t> indexes = AscendingOrder(list, DavFld(this, table, name));
  if (order == SortOrder::kDescending) std::ranges::reverse(indexes);
  list.Reorder(indexes);
  target.GoTo(list.currentIndex());
  target.state.sortField = std::move(name);
}

const std::string& DbDesc::GetSortField(std::string_view table) const { return TableOf(table).state.sortField; }

std::string DbDesc::ListAggregate(std::string_view table, std::string_view field, Aggregate kind) {
  const RecordList& list = TableOf(table).list();
  if (kind == Aggregate::kCount) {
    if (field != "*") FieldNumberOrThrow(table, field);
    return std::to_string(list.count());
  }
  DavFld value(this, table, field, Binding::kDetached);
  Aggregator aggregator(kind, table);
  for (int32_t index = 0; index < list.count(); ++index) {
    aggregator.Add(value.SetText(FieldTextInRecord(list.At(index), value.GetFieldNumber())));
  }
  return aggregator.Result();
}

}  // namespace keldb

// The life of a store table and the operations on its rows in memory.
#include "sql/view/DavStoreTab.h"

#include <algorithm>

#include "tablelib/Aggregator.h"
#include "utils/container/MakeRoom.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Strings.h"

namespace keldb {

// Keeps a table's rows in memory and moves, searches, sorts, totals and deletes among them. The
// rows live in rows_, while linked_ and masterRow_ choose the current list: the rows of one master
// row, or all rows. ListMove and the finds end in ListGoAt, which sets the position, loads the
// record buffer from that row and then moves the linked details under it; ListGo stops short of
// the details. Fields read their values from the record buffer, so a scan may overwrite it row by
// row, and it has to be put right afterwards.
DavStoreTab::DavStoreTab(DbDesc* description, std::string_view table, std::string_view name, Ownership ownership)
    : DavTable(description, table), name_(ToUpper(name)), ownership_(ownership), rows_(recordEntry().imageSize()) {}

// NOLINTNEXTLINE(*-init): the assignment copies the base.
DavStoreTab::DavStoreTab(const DavStoreTab& other) : DavTable() { *this = other; }

DavStoreTab& DavStoreTab::operator=(const DavStoreTab& other) {
  if (this == &other) return *this;
  Rename(other.name_);
  DavTable::operator=(other);
  // A table that already hangs under a master keeps its own ownership, which describes its
  // relation to that master and not to the source's.
  if (master_ == nullptr) ownership_ = other.ownership_;
  CopyContentFrom(other);
  return *this;
}

void DavStoreTab::CopyContentFrom(const DavStoreTab& other) {
  rows_ = other.rows_;
  masterRow_ = other.masterRow_;
  rootPosition_ = other.rootPosition_;
  listPosition_ = other.listPosition_;
  linked_ = other.linked_;
  linkPairs_ = other.linkPairs_;
  linkKey_ = other.linkKey_;
  fixedValues_ = other.fixedValues_;
  tests_ = other.tests_;
  joinTests_ = other.joinTests_;
  caching_ = other.caching_;
  cache_ = other.cache_;
  // The snapshot is copied in depth, so the copy can undo its cached changes independently of the
  // source.
  snapshot_ = other.snapshot_ ? std::make_unique<RowStore>(*other.snapshot_) : nullptr;
}

// A borrowed detail and its master may go in either order.
DavStoreTab::~DavStoreTab() {
  // Owned details are destroyed after this body, along with ownedDetails_. With master_ cleared
  // they no longer reach into details_, and a borrowed detail that lives on keeps no dangling
  // pointer.
  for (const auto& [name, detail] : details_) detail->master_ = nullptr;
  if (master_ != nullptr) master_->details_.erase(name_);
}

// Dropping the snapshot together with the cache means there is no earlier state left to return to.
// The link, the conditions and the caching flag stay.
void DavStoreTab::Reset() {
  rows_.Clear();
  cache_.Clear();
  snapshot_.reset();
  masterRow_ = kRootRows;
  rootPosition_ = -1;
  listPosition_ = -1;
}

// A name outside the field list gets a temporary field built from the dictionary, which lets a
// sort use fields that the table does not list.
DavFld DavStoreTab::FieldOf(std::string_view name) const {
  return HasName(name, Names::kAliases) ? FieldByName(name) : DavFld(&description(), tableName(), name);
}

// Empty when the master row has no list, or when the position is outside it, as at -1 before the
// first row.
std::optional<RowId> DavStoreTab::CurrentRow() const {
  const RowList* list = CurrentList();
  if (list == nullptr || !list->Holds(ListPos())) return std::nullopt;
  return (*list)[ListPos()];
}

void DavStoreTab::Show(ByteView record) { std::ranges::copy(record, RecordBuffer().begin()); }

void DavStoreTab::ShowCurrentRow() {
  if (const std::optional<RowId> row = CurrentRow()) {
    Show(rows_.Record(*row));
  } else {
    ClearBuffer();
  }
}

// Sets both positions from the row, so that they agree whether or not the table is linked. The
// details are not moved.
void DavStoreTab::MakeCurrent(RowId row) {
  rootPosition_ = RootIndexOf(row);
  listPosition_ = ListIndexOf(row);
  Show(rows_.Record(row));
}

// After rows have gone: stays at the same index, or on the last row.
void DavStoreTab::ClampPosition() {
  // With 3 rows left, position 4 becomes 2; with none left it becomes -1. A position of -1 stays
  // there.
  position() = std::min(position(), ListCount() - 1);
  if (const std::optional<RowId> row = CurrentRow()) {
    MakeCurrent(*row);
  } else {
    rootPosition_ = -1;
    listPosition_ = -1;
  }
}

void DavStoreTab::PositionDetails(Step mode) {
  if (mode != Step::kFirst && mode != Step::kBeforeFirst) Throw(kBadMoveDirection, name_);
  // Without a current row the details are put under kRootRows, so they cannot go on showing rows
  // of the previous master row.
  const RowId row = CurrentRow().value_or(kRootRows);
  for (const auto& [name, detail] : details_) {
    if (!detail->linked_) continue;
    detail->masterRow_ = row;
    // ListMove positions the detail's own details in turn, which carries the move down the whole
    // linked subtree.
    detail->ListMove(mode, mode);
  }
}

int32_t DavStoreTab::ListCount() const {
  const RowList* list = CurrentList();
  return list == nullptr ? 0 : list->size();
}

bool DavStoreTab::ListGo(int32_t index) {
  const RowList* list = CurrentList();
  // Index -1 is accepted and stands before the first row with a cleared buffer. A refused index
  // changes nothing.
  if (list == nullptr || (index != -1 && !list->Holds(index))) return false;
  position() = index;
  ShowCurrentRow();
  return true;
}

bool DavStoreTab::ListGoAt(int32_t index, Step mode) {
  // Without a list the buffer and the details are cleared whatever the index, but only a request
  // to stand before the first row counts as success.
  if (CurrentList() == nullptr) return StandOnNothing(index == -1 && mode == Step::kBeforeFirst);
  if (!ListGo(index)) return false;
  PositionDetails(mode);
  return true;
}

bool DavStoreTab::StandOnNothing(bool answer) {
  position() = -1;
  ClearBuffer();
  PositionDetails(Step::kBeforeFirst);
  return answer;
}

bool DavStoreTab::ListNext() { return ListPos() + 1 < ListCount() && ListGoAt(ListPos() + 1); }

bool DavStoreTab::ListMove(Step step, Step mode) {
  // The range test relies on the order of the Step values, with kFirst lowest and kBeforeFirst
  // highest among those accepted.
  if (step < Step::kFirst || step > Step::kBeforeFirst || step == Step::kCurrent) Throw(kBadMoveDirection, name_);
  const int32_t count = ListCount();
  if (count == 0) return StandOnNothing(step == Step::kBeforeFirst && mode == Step::kBeforeFirst);
  switch (step) {
    case Step::kFirst:
      return ListGoAt(0, mode);
    case Step::kPrev:
      // From the first row, or from before it, this fails and the position stays.
      return ListPos() > 0 && ListGoAt(ListPos() - 1, mode);
    case Step::kNext:
      return ListGoAt(ListPos() + 1, mode);
    case Step::kLast:
      return ListGoAt(count - 1, mode);
    default:
      return ListGoAt(-1, mode);
  }
}

bool DavStoreTab::ListClear() {
  // A linked detail loses only the rows of its current master row, with their detail rows. A table
  // without a master, or an unlinked one, is emptied with all below it.
  if (linked_ && master_ != nullptr) {
    DeleteChildren(masterRow_, true, true);
    ClampPosition();
  } else {
    ClearAllTree();
  }
  return true;
}

int32_t DavStoreTab::ListFindWhereIndex(const FieldConditions& conditions, int32_t start) {
  const RowList* list = CurrentList();
  if (list == nullptr || !list->Holds(start)) return -1;

  // The texts are converted once, before the scan, and then compared as field values.
  std::vector<std::pair<const DavFld*, FieldValue>> wanted;
  for (const auto& [name, text] : conditions) {
    const DavFld& field = FieldByName(name);
    wanted.emplace_back(&field, field.ValueOf(text));
  }
  // The buffer itself is saved, not read again from the current row, because it may hold values
  // that were never stored in a row.
  const Bytes saved(RecordBuffer().begin(), RecordBuffer().end());
  const ScopeGuard restore([&] { Show(saved); });
  for (int32_t index = start; index < list->size(); ++index) {
    Show(rows_.Record((*list)[index]));
    // All conditions must hold, so an empty set of conditions matches the row at start.
    if (std::ranges::all_of(wanted, [](const auto& pair) { return pair.first->Value() == pair.second; })) return index;
  }
  return -1;
}

int32_t DavStoreTab::ListFindIndex(std::string_view field, std::string_view value, int32_t start) {
  return ListFindWhereIndex({{std::string(field), std::string(value)}}, start);
}

bool DavStoreTab::ListFindWhere(const FieldConditions& conditions, int32_t start) {
  const int32_t index = ListFindWhereIndex(conditions, start);
  return index >= 0 && ListGoAt(index, Step::kFirst);
}

bool DavStoreTab::ListFind(std::string_view field, std::string_view value, int32_t start) {
  return ListFindWhere({{std::string(field), std::string(value)}}, start);
}

bool DavStoreTab::ListDeleteAt(int32_t index) {
  RequireEmptyCache();
  const RowList* list = CurrentList();
  if (list == nullptr || !list->Holds(index)) return false;
  const RowId row = (*list)[index];
  // The detail rows go first, while the row they belong to still exists.
  for (const auto& [name, detail] : details_) detail->DeleteChildren(row, true, true);
  rows_.Remove(row);
  return true;
}

int32_t DavStoreTab::ListFindDelete(std::string_view field, std::string_view value, int32_t start) {
  if (!ListFind(field, value, start)) return -1;
  ListDeleteAt(ListPos());
  // The row after the deleted one has slid into this index, so a search can resume here. With
  // matches at 2 and 3, deleting 2 moves the second match to 2, where the next call finds it.
  return ListPos();
}

void DavStoreTab::ListDeleteAll(std::string_view field, std::string_view value, int32_t /*start*/) {
  // Ends when a find misses, or when the last row was deleted and the index lies past the end;
  // both give -1.
  for (int32_t index = 0; index >= 0;) index = ListFindDelete(field, value, index);
}

std::string DavStoreTab::ListAggregate(std::string_view field, Aggregate kind) {
  Aggregator aggregator(kind, name_);
  // A count does not look at the field, so its name is not looked up.
  if (kind == Aggregate::kCount) return std::to_string(ListCount());
  const DavFld& values = FieldByName(field);
  if (const RowList* list = CurrentList()) {
    const ScopeGuard restore([this] { ShowCurrentRow(); });
    for (const RowId row : list->rows()) {
      Show(rows_.Record(row));
      aggregator.Add(values);
    }
  }
  return aggregator.Result();
}

// Sorting by text passes each record through the buffer and leaves the last one there, so callers
// must show the current row again.
void DavStoreTab::SortList(RowList& list, std::string_view field, SortOrder order) {
  const DavFld sortField = FieldOf(field);
  // A number is taken straight from its record: its text would cost time, and a double's last digits.
  std::optional<Column> number;
  if (!sortField.IsDetached() && sortField.GetFieldDesc().type != FieldType::kChar) number = ColumnOf(field);

  std::vector<std::pair<FieldValue, RowId>> keyed;
  MakeRoom(keyed, list.rows().size());
  for (const RowId row : list.rows()) {
    if (!number) Show(rows_.Record(row));
    keyed.emplace_back(number ? FieldValue(number->order().NumberIn(rows_.Record(row).data())) : sortField.Value(),
                       row);
  }
  std::ranges::stable_sort(keyed, [](const auto& a, const auto& b) { return a.first < b.first; });
  // Reversing after the stable sort also reverses equal rows: A=1, B=2, C=1 gives A, C, B
  // ascending and B, C, A descending.
  if (order == SortOrder::kDescending) std::ranges::reverse(keyed);

  std::vector<RowId> sorted;
  sorted.reserve(keyed.size());
  for (const auto& [value, row] : keyed) sorted.push_back(row);
  list.SetSorted(std::move(sorted), ToUpper(field));
}

void DavStoreTab::SortAllLists(std::string_view field, SortOrder order) {
  FieldOf(field);  // An unknown field is an error even without rows.
  rows_.ForEachList([&](RowList& list) { SortList(list, field, order); });
  ShowCurrentRow();
}

void DavStoreTab::ListSort(std::string_view field, SortOrder order, SortScope scope) {
  {
    // The inner scope makes the guard find its row again before the final ListGoAt reads the
    // position.
    const RowPositionGuard guard(*this);
    // An unlinked table sorts the list of all rows whatever the scope, and a linked one without a
    // current list sorts nothing.
    if (linked_ && scope == SortScope::kAllLists) {
      SortAllLists(field, order);
    } else if (RowList* list = linked_ ? rows_.FindList(masterRow_) : &rows_.all()) {
      SortList(*list, field, order);
    }
  }
  // The position may now name another row, which the buffer and the details must follow.
  ListGoAt(CurrentRow() ? ListPos() : -1);
}

std::string DavStoreTab::GetSortField() const {
  const RowList* list = CurrentList();
  return list == nullptr ? std::string() : list->sortField();
}

// The records are joined end to end, each imageSize() bytes long. Without a current list an empty
// record list is set.
void DavStoreTab::PublishRows() {
  Bytes records;
  if (const RowList* list = CurrentList()) {
    records.reserve(list->rows().size() * recordEntry().imageSize());
    for (const RowId row : list->rows()) {
      const ByteView record = rows_.Record(row);
      records.insert(records.end(), record.begin(), record.end());
    }
  }
  SetRecordList(records);
}

DavStoreTab::RowPositionGuard::RowPositionGuard(DavStoreTab& table) : table_(table) {
  const std::optional<RowId> row = table.CurrentRow();
  // Leaving key_ empty, here or for want of a primary key, turns the destructor into a no-op.
  if (!row || !table.HasOption(TableOption::kKeepPosition)) return;
  const std::string key = table.GetPrimaryKeyName();
  if (key.empty()) return;
  for (const std::string& field : table.description().GetKeyFieldNames(table.tableName(), key)) {
    const Column column(table.description(), table.tableName(), field);
    key_.emplace_back(column, column.Read(table.rows_.Record(*row).data()));
  }
}

DavStoreTab::RowPositionGuard::~RowPositionGuard() {
  if (key_.empty()) return;
  // A detail may hold one record under several master rows, so the current list is searched first.
  for (const RowList* list : {table_.CurrentList(), &std::as_const(table_.rows_).all()}) {
    if (list == nullptr) continue;
    // Searches from the back, so the last of several matching rows wins; an empty list is passed
    // over.
    for (size_t i = list->rows().size(); i-- > 0;) {
      const RowId row = list->rows()[i];
      const uint8_t* record = table_.rows_.Record(row).data();
      const auto same = [&](const auto& part) { return part.first.Compare(record, part.second) == Order::kEqual; };
      if (!std::ranges::all_of(key_, same)) continue;
      table_.MakeCurrent(row);
      return;
    }
  }
  // The row is gone, so the table stands before the first row with a cleared buffer.
  table_.ListGo(-1);
}

}  // namespace keldb

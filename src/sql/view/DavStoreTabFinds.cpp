// Fetching rows from the server: moves, finds, conditions, and the rows of details.
#include <algorithm>

#include "sql/view/DavStoreTab.h"
#include "sql/view/MasterValueIndex.h"
#include "utils/container/MakeRoom.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Strings.h"

namespace keldb {

// Fills a table's rows with records that the description's finds bring from the server, and hangs
// the rows of details under them. The single and listed finds run on description() first and touch
// the loaded rows only when something was found. A single record arrives through the record
// buffer, while many arrive through the description's list, where ForEachFetched tests the
// conditions. FindWhere instead resets the tree first, then picks its find from the conditions and
// links. The rows of details are derived from the rows of their master, so a master has to be
// loaded before its details.
void DavStoreTab::RequireServerAccess() const {
  if (master_ != nullptr || snapshot_) Throw(kOperationNotAllowed, name_);
}

void DavStoreTab::RequireEmptyCache() const {
  if (!cache_.IsEmpty()) Throw(kWriteCacheNotEmpty, name_);
}

// Takes the record from the record buffer, so the buffer must still hold the found record here.
// The position ends before the first row, and the caller has to move onto it.
void DavStoreTab::LoadCurrent() {
  Reset();
  rows_.Add(kRootRows, RecordBuffer());
  ListGo(-1);
}

// Expects the find to have succeeded already. It returns true in every case, so that callers can
// chain it behind the find with && and leave the rows alone when nothing was found.
bool DavStoreTab::ShowFoundRecord(Step mode, ListFill fill) {
  if (fill == ListFill::kReplace) ClearTree();
  LoadCurrent();
  LoadDetails();
  ListMove(Step::kFirst, mode);
  return true;
}

// A borrowed detail only moves within the rows it already holds. Any other table with a master,
// and a snapshot, throws in RequireServerAccess before the server is asked.
bool DavStoreTab::Move(Step direction, Step mode) {
  if (IsBorrowedDetail()) return ListMove(direction, mode);
  RequireServerAccess();
  return description().Move(direction, tableName()) && ShowFoundRecord(mode);
}

bool DavStoreTab::MoveByKey(Step direction, std::string_view key, Step mode) {
  if (IsBorrowedDetail()) return ListMove(direction, mode);
  RequireServerAccess();
  return description().MoveByKey(direction, key, tableName()) && ShowFoundRecord(mode);
}

// For a borrowed detail no find runs and the position stays: the answer is just whether it has
// rows. Otherwise the fixed values go into the fields before the find, so that they take part in
// it. `fill` reaches only ShowFoundRecord, as the description's own list is replaced in either
// case.
bool DavStoreTab::FindOne(RecordFind find, Step mode, ListFill fill) {
  if (IsBorrowedDetail()) return ListCount() > 0;
  RequireServerAccess();
  ApplyFixedValues();
  return (description().*find)(tableName(), ListFill::kReplace) && ShowFoundRecord(mode, fill);
}

// The key must be set before FindOne, which passes no key to the find itself.
bool DavStoreTab::FindOneByKey(RecordFind find, std::string_view key, Step mode, ListFill fill) {
  SetKey(key);
  return FindOne(find, mode, fill);
}

bool DavStoreTab::FindRecByKey(std::string_view key, Step mode) {
  return FindOneByKey(&DbDesc::FindRec, key, mode, ListFill::kReplace);
}

bool DavStoreTab::FindNextByKey(std::string_view key, Step mode) {
  return FindOneByKey(&DbDesc::FindNext, key, mode, ListFill::kReplace);
}

bool DavStoreTab::FindPrevByKey(std::string_view key, Step mode) {
  return FindOneByKey(&DbDesc::FindPrev, key, mode, ListFill::kReplace);
}

bool DavStoreTab::FindRecByKeyNoClear(std::string_view key, Step mode) {
  return FindOneByKey(&DbDesc::FindRec, key, mode, ListFill::kAppend);
}

bool DavStoreTab::FindNextByKeyNoClear(std::string_view key, Step mode) {
  return FindOneByKey(&DbDesc::FindNext, key, mode, ListFill::kAppend);
}

bool DavStoreTab::FindPrevByKeyNoClear(std::string_view key, Step mode) {
  return FindOneByKey(&DbDesc::FindPrev, key, mode, ListFill::kAppend);
}

bool DavStoreTab::CursorOperation(std::string_view name, Step direction, Step mode) {
  RequireServerAccess();
  if (!DavTable::CursorOperation(name, direction)) return false;
  // A cursor leaves its record in the description's list, not in the buffer.
  description().ListGo(tableName(), 0);
  return ShowFoundRecord(mode);
}

bool DavStoreTab::BookmarkSetReload(std::string_view name, Step mode) {
  return BookmarkSet(name) && ShowFoundRecord(mode);
}

// Without a mode the records are appended, and the position stays.
bool DavStoreTab::FindMany(RecordsFind find, std::string_view field, std::optional<Step> mode) {
  if (IsBorrowedDetail()) return ListCount() > 0;
  RequireServerAccess();
  ApplyFixedValues();
  // When the find fails, the tree keeps its rows and its position. Only the fixed values have been
  // written by then.
  if (!(description().*find)(tableName(), ResolveAlias(field), Step::kBeforeFirst, ListFill::kReplace)) return false;

  // The position has to be noted before LoadAll, which ends before the first row. With three rows
  // loaded and two more found, the table then holds five and stands where it stood. Without a
  // current row, -1 puts it back before the first.
  const int32_t index = CurrentRow() ? ListPos() : -1;
  if (mode) ClearTree();
  LoadAll();
  // The details are loaded afresh for the old and the new rows together, since their loading
  // starts from all rows of the master.
  LoadDetails();
  if (mode) {
    ListMove(*mode, *mode);
  } else {
    ListGoAt(index);
  }
  return true;
}

bool DavStoreTab::FindList(std::string_view field, Step mode) { return FindMany(&DbDesc::FindList, field, mode); }

bool DavStoreTab::FindListOr(std::string_view field, Step mode) { return FindMany(&DbDesc::FindListOr, field, mode); }

bool DavStoreTab::FindGreater(std::string_view field, Step mode) { return FindMany(&DbDesc::FindGreater, field, mode); }

bool DavStoreTab::FindLess(std::string_view field, Step mode) { return FindMany(&DbDesc::FindLess, field, mode); }

bool DavStoreTab::FindNotEqual(std::string_view field, Step mode) {
  return FindMany(&DbDesc::FindNotEqual, field, mode);
}

bool DavStoreTab::FindBetween(std::string_view field, Step mode) { return FindMany(&DbDesc::FindBetween, field, mode); }

bool DavStoreTab::FindListAdd(std::string_view field) { return FindMany(&DbDesc::FindList, field, std::nullopt); }

bool DavStoreTab::FindListOrAdd(std::string_view field) { return FindMany(&DbDesc::FindListOr, field, std::nullopt); }

bool DavStoreTab::FindGreaterAdd(std::string_view field) { return FindMany(&DbDesc::FindGreater, field, std::nullopt); }

bool DavStoreTab::FindLessAdd(std::string_view field) { return FindMany(&DbDesc::FindLess, field, std::nullopt); }

bool DavStoreTab::FindNotEqualAdd(std::string_view field) {
  return FindMany(&DbDesc::FindNotEqual, field, std::nullopt);
}

bool DavStoreTab::FindBetweenAdd(std::string_view field) { return FindMany(&DbDesc::FindBetween, field, std::nullopt); }

// Calls `take` with each record of the description's list that meets the conditions.
template <typename Take>
void DavStoreTab::ForEachFetched(Take take) {
  // The list is one run of records of equal size, so its length must be a multiple of imageSize.
  // With 40 bytes a record, 120 bytes give three turns. The views handed to `take` point into the
  // list and hold only until the list is replaced.
  const size_t size = recordEntry().imageSize();
  for (ByteView rest = description().ListRecords(tableName()); !rest.empty(); rest = rest.subspan(size)) {
    const auto accepts = [&](const RowTest& test) { return test.Accepts(rest.data()); };
    if (std::ranges::all_of(tests_, accepts)) take(rest.first(size));
  }
}

void DavStoreTab::LoadAll() {
  // The list count is an upper limit for this fetch, because records that fail a condition are not
  // added.
  rows_.Reserve(static_cast<size_t>(description().ListCount(tableName())));
  ForEachFetched([this](ByteView record) { rows_.Add(kRootRows, record); });
  masterRow_ = kRootRows;
  ListGo(-1);
}

void DavStoreTab::AddCondition(const RowCondition& condition) {
  tests_.emplace_back(description(), tableName(), condition);
}

// Conditions may have added links since the link keys were set, so each detail chooses its key
// again before anything is loaded. A detail for which no key qualifies keeps the one it had. The
// root is passed over here because Preselect makes the choice for it.
bool DavStoreTab::FindWhere() {
  RequireServerAccess();
  ForEachInTree(Details::kAll, [](DavStoreTab& table) {
    table.Reset();
    if (table.master_ == nullptr) return;
    if (std::string key = table.ChooseLinkKey(); !key.empty()) table.linkKey_ = std::move(key);
  });
  Preselect();
  LoadDetails();
  ListMove(Step::kBeforeFirst);
  return ListCount() > 0;
}

// The best key all of whose fields have a value from a link or from an equality: a unique one if possible, and then the
// one with the most fields. A detail's key must use a link. Empty when there is no such key.
std::string DavStoreTab::ChooseLinkKey() const {
  const DbStruct& dictionary = description().dictionary();
  const auto isLinked = [&](const std::string& field) {
    return std::ranges::any_of(linkPairs_, [&](const LinkPair& pair) { return IsLinkOn(pair, field); });
  };
  const auto hasValue = [&](const std::string& field) {
    return isLinked(field) || std::ranges::any_of(tests_, [&](const RowTest& test) {
             return test.FixesValue() && dictionary.GetFieldName(test.column().fieldNumber()) == field;
           });
  };

  std::string best;
  std::pair<bool, size_t> bestRank;
  // Field numbers run on from the first field of this record type, so `number` has to grow for
  // every entry. That is why it is raised before the entries that are not keys are skipped.
  int32_t number = (recordId() - kFirstRecordType) * kFieldsPerRecord;
  for (const FieldEntry& entry : dictionary.FieldsOf(recordId())) {
    const std::string& name = dictionary.GetFieldName(number++);
    if (!entry.isKey()) continue;
    const std::vector<std::string> fields = dictionary.GetKeyFieldNames(tableName(), name);
    if (!std::ranges::all_of(fields, hasValue)) continue;
    if (master_ != nullptr && std::ranges::none_of(fields, isLinked)) continue;
    // Pairs compare by uniqueness first and by field count second: a unique key of one field,
    // (true, 1), beats an ordinary key of three, (false, 3). Only a higher rank replaces the best,
    // so the first of two equals stays.
    if (const std::pair rank(entry.keyKind == KeyKind::kUnique, fields.size()); rank > bestRank) {
      best = name;
      bestRank = rank;
    }
  }
  return best;
}

bool DavStoreTab::IsLinkOn(const LinkPair& pair, std::string_view field) const {
  return EqualsNoCase(ResolveAlias(pair.detailField), field);
}

// Writes the values that the conditions fix into the record buffer.
void DavStoreTab::SetLinkKeyValues() {
  for (const RowTest& test : tests_) {
    if (test.FixesValue()) test.column().Store(test.value(), RecordBuffer().data());
  }
}

// The find only narrows what is fetched. Every condition is tested on every record that it delivers.
void DavStoreTab::Preselect() {
  const std::string key = ChooseLinkKey();
  const RowTest* best = nullptr;
  for (const RowTest& test : tests_) {
    const auto isKeyed = [](const RowTest& candidate) { return candidate.column().order().entry().isKey(); };
    if (test.CanPreselect() && (best == nullptr || (isKeyed(test) && !isKeyed(*best)))) best = &test;
  }

  // Values left from an earlier record would otherwise be searched for too.
  ClearBuffer();
  if (key.empty() && best != nullptr) return FetchBy(*best);
  SetLinkKeyValues();
  Fetch(&DbDesc::FindList, key);
}

void DavStoreTab::Fetch(RecordsFind find, std::string_view field) {
  if ((description().*find)(tableName(), field, Step::kBeforeFirst, ListFill::kReplace)) LoadAll();
}

// The chosen find may deliver more than the condition admits, since LoadAll tests the records
// again. It must not miss one that fits, because nothing fetches that record later.
void DavStoreTab::FetchBy(const RowTest& test) {
  const Column& column = test.column();
  const std::string& field = description().dictionary().GetFieldName(column.fieldNumber());
  column.Store(test.value(), RecordBuffer().data());
  switch (test.op()) {
    case CompareOp::kEqual:
      return Fetch(&DbDesc::FindList, field);
    case CompareOp::kBetween:
      // FindBetween takes its limits from the list: the first record carries the lower value and
      // the second the upper. The list is emptied first so that it holds just these two.
      ResetList();
      ListAppendBuffer();
      column.Store(test.upperValue(), RecordBuffer().data());
      ListAppendBuffer();
      return Fetch(&DbDesc::FindBetween, field);
    case CompareOp::kLessOrEqual:
      Fetch(&DbDesc::FindLess, field);
      // For texts a second find follows, and LoadAll adds its records to the rows of the first.
      if (!column.order().isString()) return;
      ClearBuffer();
      return Fetch(&DbDesc::FindList, field);  // The empty texts, which FindLess leaves out.
    default:
      return Fetch(&DbDesc::FindGreater, field);
  }
}

// Relies on the walk reaching a master before its details, as each detail reads the finished rows
// of its master.
void DavStoreTab::LoadDetails() {
  ForEachInTree(Details::kAll, [](DavStoreTab& table) {
    if (table.master_ != nullptr) table.LoadRowsForMasterRows();
  });
}

// Lays the values out link by link, each link with one value for every master row. With two links
// and three master rows, the value of link 1 for row 2 is at 1 * 3 + 2 = 5. The row indexes are
// those of master_->rows_.all(), which the caller uses to get back to the row.
MasterValueIndex DavStoreTab::IndexMasterRows(const std::vector<LinkPair>& pairs) const {
  const std::span<const RowId> masterRows = master_->rows_.all().rows();
  std::vector<Column> columns;
  std::vector<Column::Value> values;
  MakeRoom(values, pairs.size() * masterRows.size());
  for (const LinkPair& pair : pairs) {
    const Column& column = columns.emplace_back(ColumnOf(pair.detailField));
    // A detached field has no value of its own in each row, so its one text is repeated for them
    // all. Without master rows the text is not even parsed.
    if (const DavFld field = master_->FieldOf(pair.masterField); field.IsDetached()) {
      if (!masterRows.empty()) values.insert(values.end(), masterRows.size(), column.Parse(field.AsString()));
      continue;
    }
    const Column masterColumn = master_->ColumnOf(pair.masterField);
    // The master's value is converted to the form of the detail's column, so that the two can be
    // compared when their types differ.
    for (const RowId row : masterRows)
      values.push_back(column.Convert(masterColumn, master_->rows_.Record(row).data()));
  }
  return {std::move(columns), std::move(values), masterRows.size()};
}

// One find fetches the rows of all master rows, so a join costs n log n whether or not its link key is a key.
void DavStoreTab::LoadRowsForMasterRows() {
  Reset();
  // The buffer serves as a search template below, and the guard clears it on every way out,
  // including the early returns and exceptions.
  const ScopeGuard clearBuffer([this] { ClearBuffer(); });
  const std::string_view key = ResolveAlias(linkKey_);
  // First come the links that give the key its value, one for each field. The others only narrow what it finds.
  std::vector<LinkPair> pairs;
  size_t keyLinks = 0;
  for (const LinkPair& pair : linkPairs_) {
    const std::string_view field = ResolveAlias(pair.detailField);
    const bool inKey = (IsLinkOn(pair, key) || description().KeyContainsField(tableName(), key, field)) &&
                       std::ranges::none_of(pairs, [&](const LinkPair& earlier) { return IsLinkOn(earlier, field); });
    // Links in the key go to the front and are counted, so that SearchRecords can take the first
    // keyLinks pairs. With the first and third of three links in the key, the order becomes third,
    // first, second and keyLinks is 2. A second link on the same field goes to the end.
    pairs.insert(inKey ? pairs.begin() : pairs.end(), pair);
    keyLinks += inKey ? 1 : 0;
  }
  const MasterValueIndex index = IndexMasterRows(pairs);

  ClearBuffer();
  for (const auto& [field, text] : fixedValues_) SetFieldText(field, text);
  SetLinkKeyValues();
  const Bytes search = index.SearchRecords(RecordBuffer(), keyLinks);
  // Without search records there is nothing to ask for, and the table stays empty after the Reset
  // above.
  if (search.empty()) return;
  SetRecordList(search);
  if (!description().FindListOr(tableName(), key, Step::kBeforeFirst)) return;

  std::vector<std::pair<int32_t, ByteView>> matches;
  ForEachFetched([&](ByteView record) {
    if (!PassesRowFilters(record)) return;
    // One record can belong to several master rows and is then entered once for each.
    for (const auto& entry : index.Find(record.data())) matches.emplace_back(entry.masterIndex, record);
  });
  // Rows are added in the order of their masters, and the stable sort keeps the server's order
  // within one master. If record R fits masters 2 and 0 and record S fits 0, the result is R and S
  // under 0, then R under 2. The views stay valid because no other find runs before the rows are
  // added.
  std::ranges::stable_sort(matches, {}, &std::pair<int32_t, ByteView>::first);
  rows_.Reserve(matches.size());
  for (const auto& [masterIndex, record] : matches) rows_.Add(master_->rows_.all()[masterIndex], record);
}

// All filters must match, so a table without filters lets every record through. A filter on an
// unknown field throws.
bool DavStoreTab::PassesRowFilters(ByteView record) const {
  return std::ranges::all_of(rowFilters_, [&](const auto& filter) {
    const int32_t field = description().FieldNumberOrThrow(tableName(), ResolveAlias(filter.first));
    return CompareStr(description().FieldTextInRecord(record, field), filter.second, true) == 0;
  });
}

// Replaces the rows under one master row and goes down to their details. The master's buffer has
// to show that row, because CopyLinkValues reads the link values from the master's fields. They
// are written after the values of the conditions and so win on a shared field.
void DavStoreTab::ReloadDetailRows(RowId masterRow) {
  DeleteChildren(masterRow, true, true);
  SetLinkKeyValues();
  CopyLinkValues();
  // The link key need not cover every link.
  std::vector<Column> columns;
  std::vector<Column::Value> link;
  columns.reserve(linkPairs_.size());
  link.reserve(linkPairs_.size());
  for (const LinkPair& pair : linkPairs_) {
    link.push_back(columns.emplace_back(ColumnOf(pair.detailField)).Read(RecordBuffer().data()));
  }
  const MasterValueIndex index(std::move(columns), std::move(link), 1);

  if (description().FindList(tableName(), ResolveAlias(linkKey_), Step::kBeforeFirst)) {
    // The new rows are collected first and refreshed after the walk. The walk reads the
    // description's list in place, while refreshing shows other records and starts further finds.
    std::vector<RowId> added;
    ForEachFetched([&](ByteView record) {
      if (!index.Find(record.data()).empty()) added.push_back(rows_.Add(masterRow, record));
    });
    for (const RowId row : added) {
      Show(rows_.Record(row));
      RefreshDetailsOfRow(row);
    }
  }
  // There may be fewer rows than before, so the position is brought into range before its row is
  // shown again.
  ClampPosition();
  ListGoAt(ListPos());
}

// The buffer must show the row.
bool DavStoreTab::RefreshDetailsOfRow(RowId row) {
  bool refreshed = true;
  for (const auto& [name, detail] : details_) {
    if (detail->masterRow_ != row) {
      detail->ReloadDetailRows(row);
    } else if (refreshed) {
      refreshed = detail->ReadCurrentRec(IfMissing::kAnswer);
    }
  }
  return refreshed;
}

bool DavStoreTab::ReadCurrentRec(IfMissing /*ifMissing*/) {
  RequireEmptyCache();
  const RowPositionGuard guard(*this);
  if (master_ != nullptr) {
    // A detail at kRootRows stands under no master row, so it has nothing to reread and still
    // reports success.
    if (masterRow_ != kRootRows) ReloadDetailRows(masterRow_);
    return true;
  }
  if (CurrentList() == nullptr) Throw(kOperationNotAllowed, name_);
  const std::optional<RowId> row = CurrentRow();
  return !row || RereadRow(*row);
}

bool DavStoreTab::RereadRow(RowId row) {
  const std::string sortField = GetSortField();
  Show(rows_.Record(row));
  // The sort value must be read before the find overwrites the buffer. It is compared later to see
  // whether the row has to change its place.
  const std::string sortValue = sortField.empty() ? std::string() : FieldOf(sortField).AsString();

  const std::string key = description().GetDefinedKeyName(tableName());
  const std::string primaryKey = GetPrimaryKeyName();
  const bool found = description().FindRecByKey(tableName(), primaryKey);
  // The search by primary key may leave another key defined, so the former one is restored before
  // the result is looked at. Both outcomes then leave the same key behind.
  if (key != primaryKey) description().DefineKey(tableName(), key);
  if (!found) {
    // A record that is gone keeps its row here, but the rows below it are removed.
    for (const auto& [name, detail] : details_) detail->DeleteChildren(row, true, true);
    return false;
  }

  rows_.Update(row, RecordBuffer());
  const bool moved = !sortField.empty() && FieldOf(sortField).AsString() != sortValue;
  // The buffer now holds the fresh record, which the details need for their link values. Sorting
  // waits until they are done.
  const bool refreshed = RefreshDetailsOfRow(row);
  if (moved) ListSort(sortField, SortOrder::kAscending);
  return refreshed;
}

}  // namespace keldb

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sql/view/RowCondition.h"
#include "sql/view/RowStore.h"
#include "sql/view/RowTest.h"
#include "sql/view/WriteCache.h"
#include "tablelib/DavTable.h"
#include "utils/container/KeMap.h"

namespace keldb {

class MasterValueIndex;

// A table whose rows are held in memory. What a move or a find fetches from the server is copied into a row store, and
// the list operations work on the copies. The record buffer shows the current row.
//
// Store tables form trees. Each row of a detail table belongs to a row of its master; fetching the master's rows
// fetches theirs, and moving in the master moves the details to the rows of the new current row. Where an operation
// takes a `mode`, that says where the details go: Step::kFirst or Step::kBeforeFirst (2005 for any other).
//
// Only the root of a tree goes to the server, and not while changes are cached (2012). A borrowed detail, which its
// master does not own, answers moves and finds from the rows it has.
//
// Failures raise DbDescError. One thread at a time may use a tree.
class DavStoreTab : public DavTable {
 public:
  enum class Ownership { kOwned, kBorrowed };

  // A detail row belongs to the master rows whose `masterField` equals its `detailField`.
  struct LinkPair {
    std::string masterField;
    std::string detailField;

    bool operator==(const LinkPair&) const = default;
  };

  struct Position {
    int32_t root;
    int32_t list;
    bool linked;
  };

  template <typename Value>
  using ByName = std::map<std::string, Value, std::less<>>;
  using Descriptions = KeMap<std::string, std::unique_ptr<DbDesc>>;

  DavStoreTab() = default;
  // A table without a master. `name` is what the tree calls it.
  DavStoreTab(DbDesc* description, std::string_view table, std::string_view name,
              Ownership ownership = Ownership::kBorrowed);
  // A copy has the rows, the cache, the link and the conditions, but no master, no details and no row filters.
  DavStoreTab(const DavStoreTab& other);
  DavStoreTab& operator=(const DavStoreTab& other);
  ~DavStoreTab() override;

  // The name in the tree, and the name in the dictionary.
  const std::string& GetName() const { return name_; }
  const std::string& tableName() const { return DavTable::GetName(); }

  // Drops the rows and the cached changes.
  void Reset();

  // Conditions. Rows that fail one are never loaded.

  // A condition on this table alone; its table names are not read.
  void AddCondition(const RowCondition& condition);
  // Requires a field to equal one of another table in the tree.
  void AddJoinCondition(std::string_view field, DavStoreTab& other, std::string_view otherField);
  // Loads the tree with the rows that meet its conditions, through the keys that suit them best, and stands before the
  // first. Answers whether this table has any.
  bool FindWhere();

  // Moves and finds of one record, which becomes the only row. A miss leaves the rows as they were. The NoClear forms
  // do not empty the details before they load them.

  bool Move(Step direction, Step mode = Step::kBeforeFirst) override;
  bool MoveByKey(Step direction, std::string_view key, Step mode = Step::kBeforeFirst) override;
  bool FindRec(Step mode = Step::kBeforeFirst) override { return FindOne(&DbDesc::FindRec, mode, ListFill::kReplace); }
  bool FindNext(Step mode = Step::kBeforeFirst) override {
    return FindOne(&DbDesc::FindNext, mode, ListFill::kReplace);
  }
  bool FindPrev(Step mode = Step::kBeforeFirst) override {
    return FindOne(&DbDesc::FindPrev, mode, ListFill::kReplace);
  }
  bool FindRecByKey(std::string_view key, Step mode = Step::kBeforeFirst) override;
  bool FindNextByKey(std::string_view key, Step mode = Step::kBeforeFirst) override;
  bool FindPrevByKey(std::string_view key, Step mode = Step::kBeforeFirst) override;
  bool FindRecNoClear(Step mode) { return FindOne(&DbDesc::FindRec, mode, ListFill::kAppend); }
  bool FindNextNoClear(Step mode) { return FindOne(&DbDesc::FindNext, mode, ListFill::kAppend); }
  bool FindPrevNoClear(Step mode) { return FindOne(&DbDesc::FindPrev, mode, ListFill::kAppend); }
  bool FindRecByKeyNoClear(std::string_view key, Step mode);
  bool FindNextByKeyNoClear(std::string_view key, Step mode);
  bool FindPrevByKeyNoClear(std::string_view key, Step mode);
  bool CursorOperation(std::string_view name, Step direction, Step mode = Step::kBeforeFirst) override;
  // Stores the current record in the bookmark and makes the buffer the only row.
  bool BookmarkSetReload(std::string_view name, Step mode);
  bool BookmarkSetReload2(std::string_view name, Step mode) { return BookmarkSetReload(name, mode); }
  // Fetches the current row again by its primary key, with its detail rows; a detail fetches all its current rows
  // again. Raises 2014 while changes are cached.
  bool ReadCurrentRec(IfMissing ifMissing) override;

  // Finds of many records. `mode` also positions this table. The Add forms append, and leave the position.

  bool FindList(std::string_view field, Step mode = Step::kBeforeFirst) override;
  bool FindListOr(std::string_view field, Step mode = Step::kBeforeFirst) override;
  bool FindGreater(std::string_view field, Step mode = Step::kBeforeFirst) override;
  bool FindLess(std::string_view field, Step mode = Step::kBeforeFirst) override;
  bool FindNotEqual(std::string_view field, Step mode = Step::kBeforeFirst) override;
  bool FindBetween(std::string_view field, Step mode = Step::kBeforeFirst) override;
  bool FindListAdd(std::string_view field) override;
  bool FindListOrAdd(std::string_view field) override;
  bool FindGreaterAdd(std::string_view field) override;
  bool FindLessAdd(std::string_view field) override;
  bool FindNotEqualAdd(std::string_view field) override;
  bool FindBetweenAdd(std::string_view field) override;

  // The current list: of a linked table the rows of the current master row, and of an unlinked one all rows.

  bool IsLinked() const { return linked_; }
  void SetLinked(bool linked) { linked_ = linked; }
  int32_t ListCount() const override;
  int32_t ListPos() const override { return linked_ ? listPosition_ : rootPosition_; }
  bool ListNext() override;
  bool ListMove(Step step, Step mode = Step::kBeforeFirst) override;
  bool ListGoAt(int32_t index, Step mode = Step::kBeforeFirst) override;
  // Leaves the details where they are.
  bool ListGo(int32_t index) override;
  bool ListClear() override;
  bool ListFind(std::string_view field, std::string_view value, int32_t start = 0) override;
  bool ListFindWhere(const FieldConditions& conditions, int32_t start = 0) override;
  int32_t ListFindIndex(std::string_view field, std::string_view value, int32_t start = 0) override;
  int32_t ListFindWhereIndex(const FieldConditions& conditions, int32_t start = 0) override;
  // These remove rows, with their detail rows, from memory only, and raise 2014 while changes are cached.
  bool ListDeleteAt(int32_t index) override;
  int32_t ListFindDelete(std::string_view field, std::string_view value, int32_t start = 0) override;
  // Always starts at the first row.
  void ListDeleteAll(std::string_view field, std::string_view value, int32_t start = 0) override;
  std::string ListAggregate(std::string_view field, Aggregate kind) override;
  // A stable sort, of which descending is the exact reverse. The field need not be in the field list. The position
  // keeps its number, or under TableOption::kKeepPosition its row.
  void ListSort(std::string_view field, SortOrder order, SortScope scope = SortScope::kAllLists) override;
  void SortAllLists(std::string_view field, SortOrder order);
  std::string GetSortField() const override;

  RowId GetCurrentMasterRowId() const { return masterRow_; }
  int32_t RootIndexOf(RowId row) const { return rows_.IndexOf(row); }
  int32_t ListIndexOf(RowId row) const { return rows_.IndexInList(masterRow_, row); }
  // Makes the record buffer the only row.
  void LoadCurrent();
  // Appends the records of the description's list that meet the conditions, and stands before the first row.
  void LoadAll();
  // Makes the current list the description's record list, which is what a plain DavTable sees.
  void PublishRows();

  // Editing. With the write cache off, a change goes to the server at once. With it on, only the rows change until
  // WriteBack. Either way the server finds the record by the defined key or under TableOption::kWriteByPrimaryKey.

  // Raises 2013 in a detail without a current master row.
  void NewRec() override;
  bool ModRec(IfMissing ifMissing) override;
  // Refused for a row that has detail rows, unless their link key is unique. The next row becomes current.
  bool DelRec(IfMissing ifMissing) override;
  // For this table and all below it.
  void SetWriteCache(bool on);
  bool IsWriteCache() const { return caching_; }
  // Writes the changes to the rows of the current master row and to their detail rows. A failure raises, and leaves the
  // rest in the cache.
  bool WriteBack() override;
  // False when the master row never had rows here.
  bool WriteBackRows(RowId masterRow);
  // Ends the edit in the whole tree. Unless `keep`, the rows are again as before it and its cached changes are dropped.
  void CommitSnapshotTree(bool keep);

  // The tree. Names of details are unique under their master (2017).

  DavStoreTab* GetMaster() const { return master_; }
  bool HasDetails() const { return !details_.empty(); }
  bool IsBorrowed() const { return ownership_ == Ownership::kBorrowed; }
  // A new detail, which this table owns.
  DavStoreTab& AddDetail(DbDesc* description, std::string_view table, std::string_view name);
  void SetMaster(DavStoreTab& master);
  void Rename(std::string_view name);
  // This table when it is called `prefix` + `name`, else the first owned one in the tree called `name`; or null.
  DavStoreTab* FindByName(std::string_view name, std::string_view prefix = {});
  // Takes over the rows and fields of a table like this one, and copies its owned details over the descriptions of the
  // same names.
  void CloneFrom(const DavStoreTab& source, const Descriptions& descriptions);

  // The link to the master. Rows are fetched along the link key, which needs a link pair or a fixed value for each of
  // its fields. A fetched row is kept when each filtered field has the filter's text, whatever its case.

  // Adds a pair.
  void SetLink(std::string_view masterField, std::string_view detailField, std::string_view linkKey);
  void SetLink(const std::vector<LinkPair>& pairs, std::string_view linkKey);
  // Whether a link pair of this table, or with `own` false of its master, has the name on either side.
  bool IsLinkField(std::string_view name, bool own) const;
  void SetFixedValue(std::string_view field, std::string_view text);
  void RemoveFixedValue(std::string_view field);
  void ClearFixedValues() { fixedValues_.clear(); }
  const FieldConditions& GetRowFilters() const { return rowFilters_; }
  void SetRowFilters(FieldConditions filters) { rowFilters_ = std::move(filters); }
  // The first filter's text on the field; null, and empty, when there is none.
  const std::string* FindRowFilter(std::string_view field) const;
  std::string GetRowFilter(std::string_view field) const;
  void SetRowFilter(std::string_view field, std::string_view text);
  void RemoveRowFilter(std::string_view field);
  void ClearRowFilters() { rowFilters_.clear(); }
  // These write into the record buffer: the fixed values, and before them the values of the master's buffer.
  void ApplyFixedValues();
  void CopyLinkValues();
  // The links of the details follow the new name.
  bool AddAlias(std::string_view alias, std::string_view name) override;
  using DavTable::AddField;
  // Adds a field that no record holds.
  void AddField(std::string_view name, FieldType type, int16_t size, Signedness signedness);

  // Fetches the rows of this table, when it has a master, and of all below it.
  void LoadDetails();
  // Fetches the rows of one master row again. The master's buffer must show that row.
  void ReloadDetailRows(RowId masterRow);
  // Removes the detail rows of a master row's rows if `cascade`, and those rows themselves if `remove`, which without
  // `cascade` raises 2012.
  void DeleteChildren(RowId masterRow, bool remove, bool cascade);

  // Moves the tree to its next combination of rows under a master row, as an odometer whose fastest wheel is the first
  // detail by name. A row takes part when every detail has a row for it; under TableOption::kKeepChildlessRows a detail
  // that has none shows an empty record instead.
  bool StepUnder(RowId masterRow);

  // Operations on this table and then on each detail by name, with all below it.

  void ClearTree();
  void ClearBufferTree();
  // Also empties the descriptions' record lists.
  void ClearAllTree();
  void ClearFixedValuesTree();
  void SetLinkedTree(bool linked);
  void SetWriteCacheTree(bool on) { SetWriteCache(on); }
  void SetTableOptionsTree(const TableOptions& options);
  void AddTableOptionTree(TableOption option);
  void RemoveTableOptionTree(TableOption option);
  ByName<TableOptions> SaveTableOptionsTree();
  void RestoreTableOptionsTree(const ByName<TableOptions>& saved);
  ByName<Position> SavePositionsTree();
  void RestorePositionsTree(const ByName<Position>& saved);
  std::vector<DavStoreTab*> CollectTables();
  int32_t TableCountTree() { return static_cast<int32_t>(CollectTables().size()); }
  bool HasOwnFieldListTree();
  void SetOwnFieldListTree(bool own);
  // The field behind each name that a table knows. The first raises 2017 for a name that two tables know.
  ByName<DavFld*> MergeAliasFieldsTree();
  std::vector<DavFld*> MergeAliasFieldsTreeNoCheck();

  // The same, without the borrowed details.

  std::vector<std::string> CollectFieldDescs();
  std::vector<FieldEntry> CollectRecordFields();
  int32_t FieldCountTree();
  // Each field's name with the name by which its table knows it.
  FieldConditions CollectAliasesTree();
  // From dictionary names to names in the tree; the first table wins.
  ByName<std::string> CollectTableNames();

 private:
  class RowPositionGuard;
  enum class Details { kAll, kOwned };
  using RecordFind = bool (DbDesc::*)(std::string_view, ListFill);
  using RecordsFind = bool (DbDesc::*)(std::string_view, std::string_view, Step, ListFill);

  // A field that must equal one of a table which a join step places before this one.
  struct JoinTest {
    Column column;
    std::string otherTable;
    Column otherColumn;
  };

  template <typename Visit>
  void ForEachInTree(Details details, const Visit& visit) {
    visit(*this);
    for (const auto& [name, detail] : details_) {
      if (details == Details::kAll || !detail->IsBorrowed()) detail->ForEachInTree(details, visit);
    }
  }

  DbDesc& description() const { return *CheckedDbDesc(); }
  bool HasOption(TableOption option) const { return GetTableOptions().contains(option); }
  // For a name that the table knows, or else a name in the dictionary.
  Column ColumnOf(std::string_view name) const { return {description(), tableName(), ResolveAlias(name)}; }
  DavFld FieldOf(std::string_view name) const;
  void SetFieldText(std::string_view name, std::string_view text);

  int32_t& position() { return linked_ ? listPosition_ : rootPosition_; }
  const RowList* CurrentList() const { return linked_ ? rows_.FindList(masterRow_) : &rows_.all(); }
  std::optional<RowId> CurrentRow() const;
  void Show(ByteView record);
  void ShowCurrentRow();
  bool StandOnNothing(bool answer);
  void MakeCurrent(RowId row);
  void ClampPosition();
  void PositionDetails(Step mode);
  void SortList(RowList& list, std::string_view field, SortOrder order);

  bool IsBorrowedDetail() const { return master_ != nullptr && IsBorrowed(); }
  void RequireServerAccess() const;
  void RequireEmptyCache() const;
  bool FindOne(RecordFind find, Step mode, ListFill fill);
  bool FindOneByKey(RecordFind find, std::string_view key, Step mode, ListFill fill);
  bool FindMany(RecordsFind find, std::string_view field, std::optional<Step> mode);
  bool ShowFoundRecord(Step mode, ListFill fill = ListFill::kReplace);
  bool RereadRow(RowId row);
  template <typename Take>
  void ForEachFetched(Take take);

  bool IsLinkOn(const LinkPair& pair, std::string_view field) const;
  bool PassesRowFilters(ByteView record) const;
  std::string ChooseLinkKey() const;
  void SetLinkKeyValues();
  void Preselect();
  void Fetch(RecordsFind find, std::string_view field);
  void FetchBy(const RowTest& test);
  void LoadRowsForMasterRows();
  MasterValueIndex IndexMasterRows(const std::vector<LinkPair>& pairs) const;
  bool RefreshDetailsOfRow(RowId row);

  bool StepJoin();
  bool StepDetails(bool fromStart);
  bool StartUnder(RowId masterRow);
  bool PassesJoinTests(RowId row);
  bool IsPlacedBefore(const DavStoreTab& other) const;
  DavStoreTab& Root();

  bool CanEdit() const;
  bool HasDependentRows() const;
  bool RefuseEdit(IfMissing ifMissing) const;
  void TakeSnapshot();
  bool WriteBackByPrimaryKey(RowId masterRow, std::string_view tableForError);
  void WriteBackRow(RowId masterRow, RowId row);
  void Replay(const CacheEntry& entry);

  void CopyContentFrom(const DavStoreTab& other);
  void CloneDetailsFrom(const DavStoreTab& source, const Descriptions& descriptions);
  void RegisterDetail(DavStoreTab& detail);
  void UnregisterDetail(std::string_view name);
  void RenameDetail(std::string_view oldName, const std::string& newName);

  std::string name_;
  Ownership ownership_ = Ownership::kOwned;
  DavStoreTab* master_ = nullptr;
  ByName<DavStoreTab*> details_;
  std::vector<std::unique_ptr<DavStoreTab>> ownedDetails_;

  RowStore rows_;
  RowId masterRow_ = kRootRows;
  int32_t rootPosition_ = -1;  // In all rows.
  int32_t listPosition_ = -1;  // In the rows of masterRow_.
  bool linked_ = true;

  std::vector<LinkPair> linkPairs_;
  std::string linkKey_;
  ByName<std::string> fixedValues_;
  FieldConditions rowFilters_;
  std::vector<RowTest> tests_;
  std::vector<JoinTest> joinTests_;

  bool caching_ = false;
  WriteCache cache_;
  // The rows before the first cached change. Only edits take one, and held apart it leaves the table small for the
  // statements that make one each.
  std::unique_ptr<RowStore> snapshot_;
};

// Under TableOption::kKeepPosition, finds the current row again by its primary key when the scope ends, wherever a
// reload or a sort has put it.
class DavStoreTab::RowPositionGuard {
 public:
  explicit RowPositionGuard(DavStoreTab& table);
  RowPositionGuard(const RowPositionGuard&) = delete;
  RowPositionGuard& operator=(const RowPositionGuard&) = delete;
  ~RowPositionGuard();

 private:
  DavStoreTab& table_;
  std::vector<std::pair<Column, Column::Value>> key_;
};

}  // namespace keldb

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/view/DavStoreTab.h"
#include "sql/view/RowCondition.h"

namespace keldb {

class DbDescMap;

// A table to add to a view. The first needs only `database` and `table`.
struct ViewTable {
  std::string_view database = {};
  std::string_view table = {};
  std::string_view alias = {};   // Its name in the view; the table's own by default.
  std::string_view parent = {};  // The table of the view under which it hangs.
  std::string_view masterField = {};
  std::string_view detailField = {};
  std::string_view linkKey = {};  // The detail field by default.
};

// What an SQL statement works on: a tree of in-memory tables, with its own copies of their descriptions. The first
// table added is the master, and every later one is a detail of a table that is there already.
//
//   DavView view(&databases, "ORDERS");
//   view.AddTable({.database = "SHOP", .table = "CUSTOMER"});
//   view.AddTable({.database = "SHOP", .table = "SALE",
//                  .parent = "CUSTOMER", .masterField = "ID", .detailField = "BUYER"});
//   view.AddCondition({.table = "SALE", .field = "AMOUNT", .op = CompareOp::kGreaterOrEqual, .value = "100"});
//   view.FindWhere();
//   while (view.Next()) Show(view.FindTable("CUSTOMER").FieldByName("NAME").AsText());
//
// Failures raise DbDescError: 2002 for an unknown table and, in a view without tables, 2008 from finds and field lists
// and 2011 from the rest. The description map is read only while tables are added. One thread at a time may use a view.
class DavView {
 public:
  enum class IfPresent { kAnswer, kThrow };
  using LinkPairs = std::vector<DavStoreTab::LinkPair>;
  using SavedOptions = DavStoreTab::ByName<TableOptions>;

  static constexpr int32_t kNoLock = -1;

  DavView() = default;
  DavView(const DbDescMap* databases, std::string_view name) { Init(databases, name); }
  // A copy has its own descriptions, tables and rows. A record lock stays with the view that took it.
  DavView(const DavView& other) { *this = other; }
  DavView& operator=(const DavView& other);
  ~DavView() { Clear(); }

  // False, changing nothing, when the view is initialised already.
  bool Init(const DbDescMap* databases, std::string_view name);
  bool Open(const DbDescMap* databases, std::string_view name);
  bool IsInitialized() const { return initialized_; }
  // Close drops the tables. Clear drops everything and ends the initialisation.
  void Close();
  void Clear() noexcept;
  const std::string& GetName() const { return name_; }

  // Building. A failure leaves the tree as it was.

  // Raises 2000 for an unknown database, and 2002 for an unknown parent or a name that is taken.
  DavStoreTab& AddTable(const ViewTable& table);
  // A detail with several link pairs, of a database that the view has open. The table's own link fields are not read.
  DavStoreTab& AddTableByKey(const ViewTable& table, const LinkPairs& pairs);
  // Hangs a copy of another view under `link.parent`, tied by the link's fields. Its tables then answer to the alias,
  // by default the view's name, followed by their own names.
  bool AddSubView(const DavView& view, const ViewTable& link, IfPresent ifPresent);
  // The same for exactly one pair, with the link key required.
  bool AddSubViewByKey(const DavView& view, ViewTable link, const LinkPairs& pairs, IfPresent ifPresent);
  // The view's own copy of a description.
  DbDesc& OpenDatabase(std::string_view database);

  // Tables and fields. Tree order is the master first, then each detail by name with all below it.

  DavStoreTab* LookupTable(std::string_view name, IfMissing ifMissing) const;
  DavStoreTab& FindTable(std::string_view name) const { return *LookupTable(name, IfMissing::kThrow); }
  DavStoreTab* TryFindTable(std::string_view name) const { return LookupTable(name, IfMissing::kAnswer); }
  DavStoreTab& GetMaster() const;
  // Null when the view has no table of that name, or no table at all.
  DavStoreTab* TableOrNull(std::string_view name) const { return master_ == nullptr ? nullptr : TryFindTable(name); }
  bool HasTable(std::string_view name) const { return TableOrNull(name) != nullptr; }
  // Whether the table knows a field by this name.
  bool HasField(std::string_view table, std::string_view field) const;
  bool IsMaster(std::string_view name) const;
  std::string MasterName() const { return master_ == nullptr ? std::string() : master_->GetName(); }
  int32_t TableCount() const { return GetMaster().TableCountTree(); }
  DavStoreTab& TableAt(int32_t index) const;
  // Empty when the view has no such database open.
  std::string DatabaseNameByNumber(int32_t dbNumber) const;
  const DavStoreTab::Descriptions& DescriptionMap() const { return descriptions_; }
  // The view's name for a table of a dictionary; empty, or 2015, when it has none.
  std::string AliasTarget(std::string_view table, IfMissing ifMissing) const;

  // The field that some table knows by the name. Raises 2003 when none does, and 2017 when two share any name.
  DavFld& ResolveField(std::string_view alias);
  DavFld& FieldAt(int32_t index);
  int32_t FieldCount() const { return RequireRows().FieldCountTree(); }
  std::vector<std::string> ListFieldDescs() { return Unpositioned().CollectFieldDescs(); }
  std::vector<FieldEntry> ListRecordFields() { return Unpositioned().CollectRecordFields(); }
  bool IsLinkField(std::string_view table, std::string_view field, bool own) const;

  const std::string& GetPrefix() const { return prefix_; }
  void SetPrefix(std::string_view prefix);
  // Null, and 2016, for an unknown alias.
  DavView* FindSubView(std::string_view alias) const;
  DavView& GetSubView(std::string_view alias) const;

  // Selecting rows.

  // Fields of two tables can only be required to be equal (2024).
  void AddCondition(const RowCondition& condition);
  // Loads the rows that meet the conditions. Answers whether the master has any.
  bool FindWhere() { return Unpositioned().FindWhere(); }

  // The combinations of rows. Each table's buffer shows its part of the current one.

  // Both go before the first combination. Without a table they do nothing, and there is no combination.
  void First();
  void Rewind();
  bool Next();
  // Leaves the position as it is.
  int32_t RecordCount();
  void ClearRows() { GetMaster().ClearAllTree(); }

  // The master's finds. After a find of one record, Next starts again.

  bool Move(Step direction, Step mode) { return Unpositioned().Move(direction, mode); }
  bool MoveByKey(Step direction, std::string_view key, Step mode) {
    return Unpositioned().MoveByKey(direction, key, mode);
  }
  bool FindRec(Step mode) { return Unpositioned().FindRec(mode); }
  bool FindNext(Step mode) { return Unpositioned().FindNext(mode); }
  bool FindPrev(Step mode) { return Unpositioned().FindPrev(mode); }
  bool FindRecByKey(std::string_view key, Step mode) { return Unpositioned().FindRecByKey(key, mode); }
  bool FindNextByKey(std::string_view key, Step mode) { return Unpositioned().FindNextByKey(key, mode); }
  bool FindPrevByKey(std::string_view key, Step mode) { return Unpositioned().FindPrevByKey(key, mode); }
  bool FindList(std::string_view field, Step mode) { return RequireRows().FindList(field, mode); }
  bool FindListOr(std::string_view field, Step mode) { return RequireRows().FindListOr(field, mode); }
  bool FindGreater(std::string_view field, Step mode) { return RequireRows().FindGreater(field, mode); }
  bool FindLess(std::string_view field, Step mode) { return RequireRows().FindLess(field, mode); }
  bool FindNotEqual(std::string_view field, Step mode) { return RequireRows().FindNotEqual(field, mode); }
  bool FindBetween(std::string_view field, Step mode) { return RequireRows().FindBetween(field, mode); }
  bool FindListAdd(std::string_view field) { return RequireRows().FindListAdd(field); }
  bool FindListOrAdd(std::string_view field) { return RequireRows().FindListOrAdd(field); }
  bool FindGreaterAdd(std::string_view field) { return RequireRows().FindGreaterAdd(field); }
  bool FindNotEqualAdd(std::string_view field) { return RequireRows().FindNotEqualAdd(field); }
  bool FindBetweenAdd(std::string_view field) { return RequireRows().FindBetweenAdd(field); }

  // A table's finds that append one record would bypass the rows and their details, so a view refuses them (10038).

  bool FindRecAdd() const { RefuseOperation(); }
  bool FindNextAdd() const { RefuseOperation(); }
  bool FindPrevAdd() const { RefuseOperation(); }
  bool FindRecAddByKey(std::string_view /*key*/) const { RefuseOperation(); }
  bool FindNextAddByKey(std::string_view /*key*/) const { RefuseOperation(); }
  bool FindPrevAddByKey(std::string_view /*key*/) const { RefuseOperation(); }

  // The master's bookmarks and cursors.

  bool BookmarkCreate(std::string_view name) { return GetMaster().BookmarkCreate(name); }
  DavBookmark* BookmarkGet(std::string_view name) { return GetMaster().BookmarkGet(name); }
  bool BookmarkSetReload(std::string_view name, Step mode) { return GetMaster().BookmarkSetReload(name, mode); }
  bool BookmarkSetReload2(std::string_view name, Step mode) { return GetMaster().BookmarkSetReload2(name, mode); }
  bool CursorCreate(std::string_view name, std::string_view key) { return GetMaster().CursorCreate(name, key); }
  DavCursor* CursorGet(std::string_view name) { return GetMaster().CursorGet(name); }
  bool CursorOperation(std::string_view name, Step direction, Step mode) {
    return GetMaster().CursorOperation(name, direction, mode);
  }

  // Settings of a named table. An attribute is a fixed value.

  void SetAttribute(std::string_view table, std::string_view field, std::string_view text) {
    FindTable(table).SetFixedValue(field, text);
  }
  void RemoveAttribute(std::string_view table, std::string_view field) { FindTable(table).RemoveFixedValue(field); }
  void ClearAttributes(std::string_view table) { FindTable(table).ClearFixedValues(); }
  void ClearAllAttributes() { GetMaster().ClearFixedValuesTree(); }
  void SetRowFilters(std::string_view table, const FieldConditions& filters) {
    FindTable(table).SetRowFilters(filters);
  }
  const FieldConditions& GetRowFilters(std::string_view table) const { return FindTable(table).GetRowFilters(); }
  void SetRowFilter(std::string_view table, std::string_view field, std::string_view text) {
    FindTable(table).SetRowFilter(field, text);
  }
  std::string GetRowFilter(std::string_view table, std::string_view field) const {
    return FindTable(table).GetRowFilter(field);
  }
  void RemoveRowFilter(std::string_view table, std::string_view field) { FindTable(table).RemoveRowFilter(field); }
  void ClearRowFilters(std::string_view table) { FindTable(table).ClearRowFilters(); }
  void AddField(std::string_view table, std::string_view field, FieldType type, int16_t size, Signedness signedness);
  bool IsTableLinked(std::string_view table) const { return FindTable(table).IsLinked(); }
  void SetTableLinked(std::string_view table, bool linked) { FindTable(table).SetLinked(linked); }

  // The options of all tables.

  void ForEachTable(TableOption option) { GetMaster().AddTableOptionTree(option); }
  void ForEachTableRemove(TableOption option) { GetMaster().RemoveTableOptionTree(option); }
  void SetTableOptions(const TableOptions& options) { GetMaster().SetTableOptionsTree(options); }
  SavedOptions SaveTableOptions() const { return GetMaster().SaveTableOptionsTree(); }
  void RestoreTableOptions(const SavedOptions& saved) { GetMaster().RestoreTableOptionsTree(saved); }
  // The options that suit an edit.
  static TableOptions AllTableOptions();

  // Editing: the tables cache their changes until the edit is committed or cancelled.

  // Locks the record `lockId` of the master unless it is kNoLock, gives every table the options and reads the master's
  // current row again. False when the row has gone, and without beginning when `owner` holds the lock.
  // A failure leaves no edit and no lock.
  bool BeginEdit(int32_t lockId, std::string& owner, const TableOptions& options);
  // Raises 2012 outside an edit. After a failure the edit goes on.
  bool CommitEdit();
  // True when there was no edit to cancel.
  bool CancelEdit();
  bool IsEditing() const { return editing_; }

 private:
  [[noreturn]] static void RefuseOperation();

  // The master, for the operations that raise 2008 without one. The second also ends the walk through the rows.
  DavStoreTab& RequireRows() const;
  DavStoreTab& Unpositioned();
  DavStoreTab& AddDetail(const ViewTable& table);
  DavStoreTab& ParentOf(const ViewTable& table) const;
  void RefreshAliasFields();
  void EndEdit();
  void ReleaseLock();

  std::string name_;
  std::string prefix_;
  const DbDescMap* databases_ = nullptr;
  bool initialized_ = false;

  DavStoreTab::Descriptions descriptions_;
  std::unique_ptr<DavStoreTab> master_;
  DavStoreTab::ByName<std::unique_ptr<DavView>> subViews_;
  DavStoreTab::ByName<DavFld*> aliasFields_;
  std::vector<DavFld*> fieldList_;
  bool positioned_ = false;

  bool editing_ = false;
  int32_t lockId_ = kNoLock;
  SavedOptions savedOptions_;
};

}  // namespace keldb

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tablelib/DavBookmark.h"
#include "tablelib/DavCursor.h"
#include "tablelib/DavFld.h"
#include "tablelib/DbDesc.h"
#include "tablelib/TableTypes.h"

namespace keldb {

// One table of an open database: its fields by name or alias, its id sequence, and named bookmarks and cursors.
//
//   DavTable users(&description, "dbuser");
//   users.FieldByName("userid").SetLong(7);
//   if (users.FindRecByKey("userid")) Show(users.FieldByName("name").AsText());
//
//   users.FindList("");
//   while (users.ListNext()) ...
//
// The record buffer, the record list, the defined key and the options belong to the description, so all tables of one
// name on one description share them. DbDesc documents the operations of the same names; here they also take aliases.
// The description must outlive the table. A table without one raises DbDescError 2011.
//
// When the description has been loaded anew with another layout (see DbDesc), the table takes the new dictionary's
// fields at its next call, dropping its own field list and aliases. Fields got from it before stay valid until the next
// such change, and raise 10074.
//
// A trailing `mode` tells a derived table where to position its detail tables; this class does not read it.
class DavTable {
 public:
  // Which names HasName looks among: the fields' own, or those by which the table knows them now.
  enum class Names { kFields, kAliases };

  DavTable() = default;
  // Raises 2002 when the description has no such table.
  DavTable(DbDesc* description, std::string_view table);
  DavTable(const DavTable&) = default;
  DavTable& operator=(const DavTable&) = default;
  virtual ~DavTable() = default;

  // In upper case.
  const std::string& GetName() const { return tableName_; }
  const std::string& GetDbName() const { return CheckedDbDesc()->GetDbName(); }
  // "DATABASE.TABLE"
  std::string GetQualifiedName() const;
  int32_t recordId() const { return recordId_; }
  const RecordEntry& recordEntry() const { return recordEntry_; }
  DbDesc* GetDbDesc() const { return description_; }
  DbDesc* CheckedDbDesc(SourceLocation where = SourceLocation::Current()) const;
  std::span<uint8_t> RecordBuffer() const { return CheckedDbDesc()->RecordBuffer(tableName_); }

  // The field list. An unknown name or index raises 2003. References last until the list is replaced.

  DavFld& FieldByName(std::string_view name);
  const DavFld& FieldByName(std::string_view name) const;
  DavFld& FieldByIndex(int32_t index);
  const DavFld& FieldByIndex(int32_t index) const;
  int32_t FieldCount() const {
    FollowLayout();
    return static_cast<int32_t>(fields_.size());
  }
  const std::vector<std::string>& GetFieldNames() const { return names().order; }
  bool HasName(std::string_view name, Names among) const;
  // Restricts the table to these fields, in this order, and drops the aliases.
  void SetFieldList(std::vector<std::string> names);
  // Takes over the other table's field list and aliases, with the attached fields bound to this table.
  void CopyFieldsFrom(const DavTable& other);
  // Raises 2003 for a name that is empty or already known.
  void AddField(const DavFld& field);
  // Set by every change of the field list or the aliases, so that a view can tell when its caches are stale.
  bool HasOwnFieldList() const { return ownFieldList_; }
  void SetOwnFieldList(bool own) { ownFieldList_ = own; }

  // From now on the field is known by the alias only. Raises 2015 when the alias names another field.
  virtual bool AddAlias(std::string_view alias, std::string_view name);
  // (alias, name) pairs.
  virtual bool AddAliases(const std::vector<std::pair<std::string, std::string>>& aliases);
  // The name by which the table knows the field; empty, or 2003, when it has no such field.
  virtual std::string AliasOf(std::string_view field, IfMissing ifMissing) const;
  // From each field's name to the name by which the table knows it.
  virtual std::map<std::string, std::string> GetAliases() const;
  // The field's rank in the alphabetical order of field names. An unknown name raises KeMapExcept.
  virtual int32_t AliasFieldIndex(std::string_view name) const;

  // The dictionary. Of these, only GetFieldTexts takes aliases.

  virtual int32_t GetRecordSize() const;
  virtual int32_t GetFieldSize(std::string_view field, bool textLength) const;
  virtual std::vector<std::string> GetFieldTexts(const std::vector<std::string>& fields) const;
  // Groups and compound keys included.
  std::vector<FieldEntry> GetRecordFields() const;
  std::string CompoundKeyByFields(const std::vector<std::string>& fields) const;
  FieldSqlInfo GetFieldFormat(int32_t fieldNumber) const;
  FieldSqlInfo GetFieldFormat(std::string_view field) const;

  // Keys. GetKey and the two lists give names as the table knows them.

  virtual void SetKey(std::string_view key);
  virtual std::string GetKey() const;
  virtual std::string GetPrimaryKeyName() const;
  virtual bool SetPrimaryKey();
  virtual bool IsPrimaryKeyField(std::string_view field) const;
  virtual bool IsUniqueKey(std::string_view field) const;
  virtual bool IsCompoundKey(std::string_view field) const;
  virtual bool KeyContainsField(std::string_view key, std::string_view field) const;
  virtual std::vector<std::string> GetCompoundKeyFieldNames(std::string_view key) const;
  virtual std::vector<std::string> GetKeyFieldNames(std::string_view key) const;

  // Moves and finds of one record.

  virtual bool Move(Step direction, Step mode = Step::kBeforeFirst);
  // `key` is the dictionary's name, not an alias.
  virtual bool MoveByKey(Step direction, std::string_view key, Step mode = Step::kBeforeFirst);
  virtual bool ReadCurrentRec(IfMissing ifMissing);
  virtual bool FindRec(Step mode = Step::kBeforeFirst);
  virtual bool FindNext(Step mode = Step::kBeforeFirst);
  virtual bool FindPrev(Step mode = Step::kBeforeFirst);
  virtual bool FindRecByKey(std::string_view key, Step mode = Step::kBeforeFirst);
  virtual bool FindNextByKey(std::string_view key, Step mode = Step::kBeforeFirst);
  virtual bool FindPrevByKey(std::string_view key, Step mode = Step::kBeforeFirst);
  virtual bool FindRecAdd(Step mode = Step::kBeforeFirst);
  virtual bool FindNextAdd(Step mode = Step::kBeforeFirst);
  virtual bool FindPrevAdd(Step mode = Step::kBeforeFirst);
  virtual bool FindRecAddByKey(std::string_view key, Step mode = Step::kBeforeFirst);
  virtual bool FindNextAddByKey(std::string_view key, Step mode = Step::kBeforeFirst);
  virtual bool FindPrevAddByKey(std::string_view key, Step mode = Step::kBeforeFirst);

  // Finds of many records.

  virtual bool FindList(std::string_view field, Step position = Step::kBeforeFirst);
  virtual bool FindListOr(std::string_view field, Step position = Step::kBeforeFirst);
  virtual bool FindGreater(std::string_view field, Step position = Step::kBeforeFirst);
  virtual bool FindLess(std::string_view field, Step position = Step::kBeforeFirst);
  virtual bool FindNotEqual(std::string_view field, Step position = Step::kBeforeFirst);
  virtual bool FindBetween(std::string_view field, Step position = Step::kBeforeFirst);
  virtual bool FindListAdd(std::string_view field);
  virtual bool FindListOrAdd(std::string_view field);
  virtual bool FindGreaterAdd(std::string_view field);
  virtual bool FindLessAdd(std::string_view field);
  virtual bool FindNotEqualAdd(std::string_view field);
  virtual bool FindBetweenAdd(std::string_view field);

  // The record list.

  virtual void ResetList();
  virtual bool ClearBuffer();
  virtual bool ListClear();
  virtual int32_t ListCount() const;
  virtual bool IsListEmpty() const;
  virtual int32_t ListPos() const;
  virtual bool ListNext();
  virtual bool ListMove(Step step, Step mode = Step::kBeforeFirst);
  virtual bool ListGo(int32_t index);
  virtual bool ListGoAt(int32_t index, Step mode = Step::kBeforeFirst);
  virtual bool ListUpdate(IfMissing ifMissing);
  virtual bool ListDelete();
  virtual bool ListDeleteAt(int32_t index);
  virtual bool ListFind(std::string_view field, std::string_view value, int32_t start = 0);
  virtual bool ListFindWhere(const FieldConditions& conditions, int32_t start = 0);
  virtual int32_t ListFindIndex(std::string_view field, std::string_view value, int32_t start = 0);
  virtual int32_t ListFindWhereIndex(const FieldConditions& conditions, int32_t start = 0);
  virtual int32_t ListFindDelete(std::string_view field, std::string_view value, int32_t start = 0);
  virtual void ListDeleteAll(std::string_view field, std::string_view value, int32_t start = 0);
  virtual void ListSort(std::string_view field, SortOrder order, SortScope scope = SortScope::kAllLists);
  virtual std::string GetSortField() const;
  virtual std::string ListAggregate(std::string_view field, Aggregate kind);
  void ListAppendBuffer();
  // These two take the dictionary's names, not aliases.
  bool ListAppendValues(std::string_view field, const std::vector<std::string>& values);
  bool ListAppendColumns(const FieldColumns& columns);
  std::optional<Bytes> CopyRecordList() const;
  void SetRecordList(ByteView records);

  // Writes, ids and counts.

  virtual void NewRec();
  virtual bool ModRec(IfMissing ifMissing);
  virtual bool DelRec(IfMissing ifMissing);
  virtual void Truncate();
  // For tables that cache changes. This class has no cache and raises 10038.
  virtual bool WriteBack();
  // Starts as DATABASE_table_NextID, with the table spelt as the constructor was given it.
  virtual const std::string& GetIdSequenceName() const { return idSequenceName_; }
  virtual void SetIdSequenceName(std::string_view name) { idSequenceName_ = name; }
  virtual int32_t GetNextId();
  virtual int32_t GetCount() const;

  // Locks, transactions and options.

  bool LockRecord(int32_t record, std::string& owner) const;
  bool UnlockRecord(int32_t record) const;
  bool WhoMadeLock(int32_t record, std::string& owner) const;
  bool BeginTransaction(const std::string& name, IfActive ifActive) const;
  void EndTransaction(TransactionEnd end) const;
  // Runs `work` in a transaction of its own that holds the table's write lock from the start, so that nobody changes
  // what it reads before it writes. Commits, unless `work` throws.
  void WithWriteLock(const std::function<void()>& work) const;
  const TableOptions& GetTableOptions() const;
  void SetTableOptions(const TableOptions& options);
  void AddTableOption(TableOption option);
  void RemoveTableOption(TableOption option);

  // Bookmarks and cursors, whose names are case-sensitive. Creating a name twice raises 2036 or 2038, and using an
  // unknown one 2034 or 2037; the two getters answer null.

  virtual bool BookmarkCreate(std::string_view name);
  virtual DavBookmark* BookmarkGet(std::string_view name);
  virtual bool BookmarkSet(std::string_view name);
  virtual bool BookmarkGoto(std::string_view name);
  virtual bool CursorCreate(std::string_view name, std::string_view key);
  virtual DavCursor* CursorGet(std::string_view name);
  virtual bool CursorOperation(std::string_view name, Step direction, Step mode = Step::kBeforeFirst);

 protected:
  // The field's name when `name` is known to the table, and otherwise `name` itself.
  std::string_view ResolveAlias(std::string_view name) const;

 private:
  template <typename Value>
  using ByName = std::map<std::string, Value, std::less<>>;
  struct FromDictionary {};

  // The field list's order and the names by which the table knows its fields. Statements copy a table far more often
  // than they change its names, so the copies share these, never changed while shared, until one changes them. The
  // fields themselves stay each table's own, since they write to its description.
  struct FieldNames {
    std::vector<std::string> order;
    ByName<std::string> aliases;  // From the name by which a field is known to its key in fields_.
  };

  // Whether a table holds its names alone is its own mark, never a count that other threads change: a table that made
  // or copied its names holds them alone and changes them in place, and its copies get copies of their own; the copies
  // of a table that lent its names (a kept shape does) share them, and each copies them before its first change.
  class SharedNames {
   public:
    SharedNames() = default;
    SharedNames(const SharedNames& other)
        : names_(other.alone_ && other.names_ ? std::make_shared<FieldNames>(*other.names_) : other.names_),
          alone_(other.alone_) {}
    SharedNames(SharedNames&& other) noexcept
        : names_(std::move(other.names_)), alone_(std::exchange(other.alone_, false)) {}
    SharedNames& operator=(const SharedNames& other) { return *this = SharedNames(other); }
    SharedNames& operator=(SharedNames&& other) noexcept {
      names_ = std::move(other.names_);
      alone_ = std::exchange(other.alone_, false);
      return *this;
    }
    ~SharedNames() = default;

    // Null while there are none.
    const FieldNames* get() const { return names_.get(); }
    // The names to change, copied first while they are shared.
    FieldNames& Own();
    // From now on the copies share the names, which must then not change.
    void Lend() { alone_ = false; }
    void Reset() {
      names_.reset();
      alone_ = false;
    }

   private:
    std::shared_ptr<FieldNames> names_;
    bool alone_ = false;
  };

  // The table as the public constructor makes it, kept by the description for the next, bound to none.
  static std::shared_ptr<const DavTable> ShapeOf(DbDesc* description, std::string_view table);
  DavTable(FromDictionary tag, DbDesc* description, std::string_view table);
  void Bind(DbDesc* description);
  // Const, as every call goes through it: the table is one thread's, as its description is.
  void FollowLayout() const;

  const FieldNames& names() const;
  // The names to change: this table's own, copied first while another table shares them.
  FieldNames& OwnNames();
  void ClearFields();
  void InsertField(FieldNames& names, const std::string& name, DavFld field);
  const std::string& DictionaryName(std::string_view name) const { return FieldByName(name).GetFieldName(); }
  FieldConditions ResolveConditions(FieldConditions conditions) const;
  std::vector<std::string> KnownNames(std::vector<std::string> fields) const;
  DavBookmark& BookmarkOrThrow(std::string_view name);

  std::string tableName_;
  int32_t recordId_ = -1;
  DbDesc* description_ = nullptr;
  size_t layout_ = 0;  // The description's, when the fields were made.
  RecordEntry recordEntry_{};
  ByName<DavFld> fields_;
  ByName<DavFld> retiredFields_;  // Those of the layout before, for whoever still holds one.
  SharedNames names_;
  bool ownFieldList_ = false;
  std::string idSequenceName_;
  ByName<DavBookmark> bookmarks_;
  ByName<DavCursor> cursors_;
};

}  // namespace keldb

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "keldb/keldb.h"
#include "tablelib/DbDesc.h"
#include "tablelib/TableTypes.h"
#include "utils/file/DatabaseFiles.h"

namespace keldb {

// The system database kSysDbName, which stands beside every served database.
inline constexpr int32_t kSysDbNumber = KELDB_SYSDB_NUMBER;

// The blob database kBlobDbName, which every database has too, has no number of its own here. Its blobs belong to no
// table, so rights on them are granted on the whole tablespace, although TABLESPACE does not list it.

// A lock on one table, named "table" or "database.table". The first character of `mode` is 'r' or 'w'.
struct LockRequest {
  std::string table;
  std::string mode;
};

struct OpenDbOptions {
  bool checkObjects = false;  // The server also reads and checks the database's object file.
  bool quiet = false;         // A refusal to open answers false and is not raised.
};

// The descriptions of the databases that one user handle works with, by name, and the operations that concern the
// connection as a whole. The map never closes a database on the server.
//
// Names are matched without regard to case. Failures raise DbDescError. One thread at a time may use a map.
class DbDescMap {
 public:
  // What a name stands for; -1 where it says nothing or is unknown.
  struct Resolved {
    int32_t dbNumber = -1;
    int32_t recordId = -1;
    int32_t fieldNumber = -1;
  };

  DbDescMap();

  // 10014 until set. Descriptions already in the map keep their handle.
  SrvSlot GetHandle() const { return handle_; }
  void SetHandle(SrvSlot slot) { handle_ = slot; }
  // The character table of the current directory, which the map gives to the descriptions it builds.
  const KelCountryTable& GetCountryTable() const { return *countryTable_; }

  // Opening. Each answers whether the description is in the map afterwards, where it replaces an earlier one. Every
  // database but the system database needs that one in the map first (2000).

  bool OpenDb(const std::string& name, int32_t dbNumber, OpenDbOptions options = {});
  // Opens the system database too, and prefers the number that it lists for the name.
  bool OpenTablespace(const std::string& name, int32_t dbNumber, OpenDbOptions options = {});
  // Opens the system database and every tablespace that it lists; one that the server refuses is left out.
  bool ReadTablespaces();
  // The tablespaces, in capitals, that a quiet OpenDb could not open, with the server's answer: their tables are not
  // known for that reason.
  const std::map<std::string, SrvResult, std::less<>>& Unopened() const { return unopened_; }
  // False when the database is not open on the server.
  bool GetDbDescription(int32_t dbNumber, std::string_view name);
  bool BuildDescription(std::string_view image, std::string_view name, int32_t dbNumber);
  // After an answer of 10074: loads anew every description whose tablespace an administration has changed since it
  // was loaded, or which a copy has loaded anew already, and answers their names. A call that meets 10074 loads its own
  // description anew by itself (see DbDesc): a description of the map that did so is not listed.
  std::vector<std::string> ReloadChanged();
  bool Add(const DbDesc& description);
  bool Remove(std::string_view name);
  void Clear() { descriptions_.clear(); }

  // Look-ups, without a server call. A missing name or index raises 2000. A reference lasts as long as the name stays
  // in the map.

  DbDesc& Find(std::string_view name);
  const DbDesc& FindByName(std::string_view name) const;
  // Null for a missing name.
  const DbDesc* TryFind(std::string_view name) const;
  const DbDesc& Get(std::string_view name) const { return FindByName(name); }
  // In the order of the names.
  DbDesc& GetAt(int32_t index);
  const DbDesc& GetAt(int32_t index) const;
  int32_t GetCount() const { return static_cast<int32_t>(descriptions_.size()); }
  bool Contains(std::string_view name) const { return TryFind(name) != nullptr; }
  bool HasTable(std::string_view database, std::string_view table) const;

  // Names with dots.

  // The non-empty pieces, in upper case.
  static std::vector<std::string> SplitName(std::string_view name);
  // The record type id in the last database that has the table, or -1. Adds the matches to `count` and stops at two.
  int32_t FindTable(std::string_view table, int32_t& count, int32_t& dbNumber) const;
  // Takes "table" or "database.table". Raises 2000, 2002 with the words of UnknownTable, 2042 for a table of several
  // databases, or 2019.
  Resolved ResolveTable(std::string_view name) const;
  // Why no open description has the table, for its 2002: a name that no open tablespace has is unknown whatever else
  // failed. `tablespace` is empty for a bare name. The words are the name and, where a tablespace could not be opened
  // (of that name, when one is given), that tablespace and its open's answer. `openCode` is that answer where the
  // tablespace's dictionary has the table, or cannot be read so that it may, for a caller whose user must learn that
  // the table lies in a file that could not be opened; kOk where no such tablespace may hold it.
  struct Refusal {
    std::string words;
    SrvResult openCode;
  };
  Refusal UnknownTable(std::string_view tablespace, std::string_view table) const;
  // Takes those two forms, "table.field" and "database.table.field", and never raises.
  Resolved ResolveField(std::string_view name) const;
  // Assigns the pieces that the name has. "A.B" is a database and a table when A is in the map, else a table and a
  // field.
  void SplitQualifiedName(std::string_view name, std::string& database, std::string& table, std::string& field) const;

  // Transactions, locks and server parameters. The forms that answer the server's code do not raise it.

  SrvResult BeginTransaction(const std::string& id) const;
  bool BeginTransactionChecked(const std::string& id, IfActive ifActive) const;
  SrvResult EndTransaction(TransactionEnd end) const;
  void EndTransactionChecked(TransactionEnd end) const;
  void LockRecords(const std::vector<LockRequest>& requests) const;
  std::string GetServerParam(const std::string& name) const;
  void SetServerParam(const std::string& name, const std::string& value) const;

  // The options of every table of every description.

  void SetOptionsOfAllTables(const TableOptions& options);
  void AddOptionToAllTables(TableOption option) { AddOptionsToAllTables({option}); }
  void AddOptionsToAllTables(const TableOptions& options);
  void RemoveOptionFromAllTables(TableOption option) { RemoveOptionsFromAllTables({option}); }
  void RemoveOptionsFromAllTables(const TableOptions& options);

 private:
  const DbDesc* FindOwner(std::string_view table, int32_t& count) const;
  bool OpenSysDb();

  std::map<std::string, DbDesc, std::less<>> descriptions_;
  std::set<std::string, std::less<>> checkedObjects_;  // Opened with OpenDbOptions::checkObjects.
  std::map<std::string, SrvResult, std::less<>> unopened_;
  SrvSlot handle_;
  std::shared_ptr<const KelCountryTable> countryTable_;
};

}  // namespace keldb

#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Item.h"
#include "host/serve/ServerLibrary.h"
#include "sql/DavFileImport.h"
#include "tablelib/FunctionLoader.h"
#include "utils/container/FunctionRef.h"

namespace keldb::bench {

// An ordinary login to the benchmark's database, through the exports of either library. Errors are thrown.
class Login {
 public:
  Login(const FunctionLoader& exports, const char* user);
  ~Login();
  Login(const Login&) = delete;
  Login& operator=(const Login&) = delete;

  // From text. The first change begins a transaction, so SqlBegin has nothing to do.
  void SqlBegin() {}
  void Sql(const std::string& text);
  // The columns are id, batch and text.
  void Select(const std::string& text, FunctionRef<void(const Item&)> visit);
  DavFileImport& sql();

 protected:
  const FunctionLoader& exports_;
  SrvSlot slot_ = 0;

 private:
  friend class KeldbServer;

  std::optional<DavFileImport> sql_;
};

// A table of Items.
struct KeldbTable {
  std::string tablespace;
  std::string name;
  int32_t db;
  int32_t type;
};

// libkeldb.so running in this process, with one database. Only one may exist at a time.
class KeldbServer {
 public:
  // `home` is an empty folder.
  explicit KeldbServer(const std::string& home);
  ~KeldbServer();

  const host::ServerLibrary& library() const { return *library_; }

  // Makes a tablespace with `count` tables, and grants it to the role of the user that KeldbUser logs in as.
  std::vector<KeldbTable> AddTables(int count);

  // Archives the database, or restores one of its archives, as SUPERVISOR while the other users stay logged on.
  // Archive answers the archive's name.
  std::string Archive();
  void Restore(const std::string& name);
  // With a trailing separator.
  std::string ArchiveFolder(const std::string& name) const;
  std::string DatabaseFolder() const;

 private:
  std::optional<host::ServerLibrary> library_;
  std::string home_;
  int32_t tablespaces_ = 0;
};

// A user whose rights come through a role, working on one table.
class KeldbUser : public Login {
 public:
  explicit KeldbUser(KeldbTable table, const FunctionLoader& exports = ServerFunctions());

  // As SQL names it.
  std::string table() const { return table_.tablespace + "." + table_.name; }

  // In one transaction.
  void Load(std::span<const Item> items);
  // In a transaction of its own, unless one is open.
  void Insert(const Item& item);
  Item Find(int32_t id);
  // In the order of the ids.
  void Walk(FunctionRef<void(const Item&)> visit);
  void List(int32_t batch, FunctionRef<void(const Item&)> visit);

 private:
  int32_t idField() const;
  int32_t batchField() const { return idField() + 1; }

  KeldbTable table_;
};

}  // namespace keldb::bench

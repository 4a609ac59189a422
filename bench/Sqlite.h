#pragma once

#include <memory>
#include <span>
#include <string>

#include "Item.h"
#include "utils/container/FunctionRef.h"

struct sqlite3;
struct sqlite3_stmt;

namespace keldb::bench {

// A connection to one table of an SQLite file, both made if missing. It has the operations of KeldbUser, with a
// write-ahead log, full syncs, prepared statements and a cache that holds everything. Errors are thrown.
class SqliteUser {
 public:
  SqliteUser(const std::string& path, std::string table);

  const std::string& table() const { return table_; }

  void Load(std::span<const Item> items);
  void Insert(const Item& item);
  Item Find(int32_t id);
  void Walk(FunctionRef<void(const Item&)> visit);
  void List(int32_t batch, FunctionRef<void(const Item&)> visit);

  // From text. SqlBegin makes the statements up to COMMIT one transaction.
  void SqlBegin() { Sql("BEGIN"); }
  void Sql(const std::string& text);
  void Select(const std::string& text, FunctionRef<void(const Item&)> visit);

 private:
  struct Closer {
    void operator()(sqlite3* connection) const;
    void operator()(sqlite3_stmt* statement) const;
  };
  using Statement = std::unique_ptr<sqlite3_stmt, Closer>;

  void Require(bool succeeded) const;
  Statement Prepare(const std::string& text) const;
  void Run(const Statement& statement, FunctionRef<void(const Item&)> visit) const;

  std::string table_;
  std::unique_ptr<sqlite3, Closer> connection_;
  Statement insert_;
  Statement find_;
  Statement walk_;
  Statement list_;
};

}  // namespace keldb::bench

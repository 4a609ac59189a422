#include "Sqlite.h"

#include <sqlite3.h>

#include <utility>

namespace keldb::bench {

// sqlite3_close refuses to close while statements are open. The class declares its statements
// after the connection, so they are finalized first.
void SqliteUser::Closer::operator()(sqlite3* connection) const { sqlite3_close(connection); }
void SqliteUser::Closer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

SqliteUser::SqliteUser(const std::string& path, std::string table) : table_(std::move(table)) {
  sqlite3* connection = nullptr;
  const int result = sqlite3_open_v2(path.c_str(), &connection,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Owned before the result is checked: SQLite usually hands out a connection even when opening
  // fails, and it is needed for the message and must be closed.
  connection_.reset(connection);
  Require(result == SQLITE_OK);
  // The wait of 600000 ms, ten minutes, comes first so that it covers what follows: connections
  // that write to one file queue up instead of failing. A negative cache size counts KiB, here
  // about 2 GB.
  Sql("PRAGMA busy_timeout = 600000; PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;"
      "PRAGMA cache_size = -2000000");
  Sql("CREATE TABLE IF NOT EXISTS " + table_ + " (id INTEGER NOT NULL UNIQUE, batch INTEGER, text TEXT);" +
      "CREATE INDEX IF NOT EXISTS " + table_ + "_batch ON " + table_ + " (batch)");

  const std::string select = "SELECT id, batch, text FROM " + table_;
  // Preparing looks up the table's name, so it has to follow the CREATE statements.
  insert_ = Prepare("INSERT INTO " + table_ + " VALUES (?, ?, ?)");
  find_ = Prepare(select + " WHERE id = ?");
  walk_ = Prepare(select + " ORDER BY id");
  list_ = Prepare(select + " WHERE batch = ?");
}

void SqliteUser::Require(bool succeeded) const {
  if (!succeeded) throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(connection_.get()));
}

SqliteUser::Statement SqliteUser::Prepare(const std::string& text) const {
  sqlite3_stmt* statement = nullptr;
  Require(sqlite3_prepare_v2(connection_.get(), text.c_str(), -1, &statement, nullptr) == SQLITE_OK);
  return Statement(statement);
}

void SqliteUser::Run(const Statement& statement, FunctionRef<void(const Item&)> visit) const {
  sqlite3_stmt* row = statement.get();
  int result = 0;
  while ((result = sqlite3_step(row)) == SQLITE_ROW) {
    Item item;
    item.id = sqlite3_column_int(row, 0);
    item.batch = sqlite3_column_int(row, 1);
    // The text is fetched before its length, since sqlite3_column_bytes then counts the bytes of
    // that same text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 2));
    item.SetText({text, static_cast<size_t>(sqlite3_column_bytes(row, 2))});
    visit(item);
  }
  // Without the reset the next bind to this statement would be refused.
  Require(result == SQLITE_DONE && sqlite3_reset(row) == SQLITE_OK);
}

void SqliteUser::Load(std::span<const Item> items) {
  SqlBegin();
  for (const Item& item : items) Insert(item);
  Sql("COMMIT");
}

void SqliteUser::Insert(const Item& item) {
  sqlite3_bind_int(insert_.get(), 1, item.id);
  sqlite3_bind_int(insert_.get(), 2, item.batch);
  // Binds 91 bytes, all but the final zero, which Item::WithId fills completely. SQLITE_STATIC
  // makes no copy, which works because Run finishes while the Item still exists.
  sqlite3_bind_text(insert_.get(), 3, item.text, sizeof item.text - 1, SQLITE_STATIC);
  Run(insert_, [](const Item&) {});
}

Item SqliteUser::Find(int32_t id) {
  // An id that is not there leaves -1 in place, which the caller's check of the id notices.
  Item found = {-1, -1, {}};
  sqlite3_bind_int(find_.get(), 1, id);
  Run(find_, [&](const Item& item) { found = item; });
  return found;
}

void SqliteUser::Walk(FunctionRef<void(const Item&)> visit) { Run(walk_, visit); }

void SqliteUser::List(int32_t batch, FunctionRef<void(const Item&)> visit) {
  sqlite3_bind_int(list_.get(), 1, batch);
  Run(list_, visit);
}

void SqliteUser::Sql(const std::string& text) {
  Require(sqlite3_exec(connection_.get(), text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK);
}

void SqliteUser::Select(const std::string& text, FunctionRef<void(const Item&)> visit) { Run(Prepare(text), visit); }

}  // namespace keldb::bench

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sql/SqlResult.h"
#include "sql/parser/DavSqlToken.h"

namespace keldb {

class DavSqlExec;
class DavStoreTab;
class DavTable;
class DbDescMap;
class KelExceptBase;
class SqlSession;

// The SQL object of one user slot: it stores a text, parses it, runs its statements and keeps what the last of them
// left. It also imports delimited text. Texts are in code page 1250. Used by one thread at a time.
//
//   DavFileImport sql;
//   sql.Attach(databases);
//   sql.SetCallback([&] {
//     if (sql.GetStatusText() != "SELECT:SUCCESS:0") return;
//     while (sql.GetView()->Next()) {
//       for (const ResultColumn& column : sql.GetResultRows()) Show(column.Read(*sql.GetView()));
//     }
//   });
//   sql.SetSql("SELECT name FROM customer;");
//
// A statement that fails, and a text that does not parse, raise nothing: they show in the result code and the texts,
// and the list goes on. Only the callback sees every statement's outcome.
class DavFileImport {
 public:
  // Called after every statement, those inside blocks and "@" scripts too, and after a parse error. Whatever it throws
  // is dropped.
  using Callback = std::function<void()>;

  DavFileImport();
  DavFileImport(const DavFileImport&) = delete;
  DavFileImport& operator=(const DavFileImport&) = delete;
  ~DavFileImport();

  // Works from now on with a copy of the map, for the map's user. The map must hold SYSDB. Attach again to see
  // tablespaces that were made or restructured since.
  void Attach(const DbDescMap& databases);

  void SetCallback(Callback callback) { callback_ = std::move(callback); }
  const Callback& GetCallback() const { return callback_; }
  void CallCallback() const;

  // Supplies the text of the file that an "@" statement names, or raises a KelExceptBase. Without a reader the file's
  // bytes are the text.
  using ScriptReader = std::function<std::string(const std::string& fileName)>;
  void SetScriptReader(ScriptReader reader) { scriptReader_ = std::move(reader); }
  const ScriptReader& GetScriptReader() const { return scriptReader_; }

  // Calls the callback for the server operation that stores and parses SQL text, and does nothing for any other.
  void NotifyOperation(uint32_t operation) const;

  // Has no effect.
  void Reserved(uint32_t /*first*/, uint32_t /*second*/) const {}

  // Stores; parses what is stored; does both; does both and runs. A keyword cannot be the very last characters of a
  // text, so "COMMIT" needs a ";" or a line end after it.
  void SetSqlText(std::string_view text);
  const std::string& GetSqlText() const { return text_; }
  void RunParser();
  void ParseSql(std::string_view text);
  void SetSql(std::string_view text);

  // What the last parse made; empty after a parse error.
  const SqlStatementList& GetStatements() const { return *statements_; }

  // Runs the statements in order. A CONNECT among them lasts as long as the executor: to the end of the list, unless
  // the caller brings an executor of its own, as a prompt does. That executor must belong to this object.
  void RunSql(const SqlStatementList& statements);
  void RunSql(const SqlStatementList& statements, DavSqlExec& executor);

  // The outcome of the last statement or parse. The status is the statement's kind, such as "INSERT", "CREATE USER" or
  // "PARSER", then ":SUCCESS:0" or ":ERROR:" and the code. After a failure the result text ends in CR LF and the
  // message, which names the row and column. The message alone is the failure's whole outcome: what the text holds
  // before it, such as "SELECT FAILED" or the row count of a SELECT whose ORDER BY failed, is no result.
  ResultCode GetResultCode() const { return result_.code; }
  const std::string& GetStatusText() const { return result_.status; }
  const std::string& GetResultText() const { return result_.text; }
  const std::string& GetFailureMessage() const { return result_.message; }

  // The select list of the last statement, and its view, which stands before the first row. The view is null when the
  // statement names no table.
  const std::vector<ResultColumn>& GetResultRows() const { return result_.columns; }
  const std::shared_ptr<DavView>& GetView() const { return result_.view; }

  // A copy of the last result table, with the result in its record list; a table without a description when there has
  // been none. It is valid until another statement leaves a result table.
  DavTable GetTable() const;

  // Whether an INSERT, UPDATE or DELETE has begun a transaction that has not ended yet.
  bool InTransaction() const;

  // Attaches to the map, reads the file (kFileReadError), and imports it into the table or, without one, runs it as a
  // script. A script's statements run as they are read, so a lexical error is raised after those before it have run.
  void Load(const std::string& fileName, const DbDescMap& databases, std::string_view tableName);

  // Makes the file's content the stored text. False when it cannot be read or is empty.
  bool LoadFile(const std::string& fileName);

  // Stores the stored text, fields separated by commas and line ends, as records of the table "database.table", and
  // answers their number. It is all or nothing, in a transaction of its own: kTransactionActive when one is open. A
  // value that its field refuses leaves the field cleared, and an incomplete last record is dropped.
  size_t ImportFile(std::string_view tableName);

  // The table "database.table", over this object's descriptions. A name without a point is kTablespaceUnavailable.
  DavTable OpenTable(std::string_view name);

  // The next field of the stored text, as the import reads it, and whether there is one.
  std::string ReadToken();
  bool HasFieldToRead() const { return readPosition_ < text_.size(); }

  // The state that statements share.
  SqlSession& session() { return *session_; }

 private:
  void RunScriptFile();
  void KeepResult(const DavSqlExec& executor);
  void KeepParseError(const KelExceptBase& error);

  std::string text_;
  size_t readPosition_ = 0;

  // Shared, so that a running list outlives the parse of an "@" script that replaces it.
  std::shared_ptr<const SqlStatementList> statements_;
  // The list of the last parse that succeeded, which the next parse reads into when nothing else holds it any more, so
  // that a text of the same shape as the one before takes no new room.
  std::shared_ptr<SqlStatementList> parsed_;

  Callback callback_;
  ScriptReader scriptReader_;
  SqlResult result_;
  bool parseFailed_ = false;

  // The result table of the last statement that had one. The pointer keeps that statement's view alive.
  std::shared_ptr<DavStoreTab> table_;

  std::unique_ptr<SqlSession> session_;
};

}  // namespace keldb

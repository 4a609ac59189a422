/*
 * Takes SQL text from a string or a file, parses it, runs the statements in order and keeps the
 * outcome of the latest one for the caller. SetSql parses the whole text before running it, while
 * RunScriptFile alternates between parsing a piece and running it. Both end in RunSql, which
 * counts the nesting in the session, copies each result out of the executor and then tells the
 * callback. A running statement may set and parse new text on this same object, so statement lists
 * are shared and stay alive while in use.
 */
#include "sql/DavFileImport.h"

#include <utility>

#include "sql/SqlRequest.h"
#include "sql/exec/DavSqlExec.h"
#include "sql/exec/SqlSession.h"
#include "sql/parser/DavSqlParser.h"
#include "sql/view/DavStoreTab.h"
#include "sql/view/DavView.h"
#include "utils/container/ScopeGuard.h"
#include "utils/file/WholeFile.h"
#include "utils/text/Format.h"

namespace keldb {
namespace {

// How deep blocks and "@" scripts may lie inside each other.
constexpr int kMaxNesting = 200;

// An empty list stands in for no statements, so statements_ can be dereferenced without a test.
const std::shared_ptr<const SqlStatementList>& NoStatements() {
  static const auto none = std::make_shared<const SqlStatementList>();
  return none;
}

}  // namespace

DavFileImport::DavFileImport() : statements_(NoStatements()), session_(std::make_unique<SqlSession>()) {}

DavFileImport::~DavFileImport() = default;

void DavFileImport::Attach(const DbDescMap& databases) { session_->Attach(databases); }

bool DavFileImport::InTransaction() const { return session_->login.inTransaction; }

void DavFileImport::CallCallback() const {
  try {
    if (callback_) callback_();
  } catch (...) {  // NOLINT(bugprone-empty-catch): an observer must not decide what runs.
  }
}

void DavFileImport::NotifyOperation(uint32_t operation) const {
  if (SqlRequest{operation} == SqlRequest::kParse) CallCallback();
}

void DavFileImport::SetSqlText(std::string_view text) {
  statements_ = NoStatements();
  text_ = text;
  readPosition_ = 0;
}

void DavFileImport::RunParser() {
  statements_ = NoStatements();
  // A list that a running statement still holds, as when an "@" script is parsed, is left to it.
  std::shared_ptr<SqlStatementList> statements = std::move(parsed_);
  // A count of 1 means that nobody else holds the list and its memory can be used again. This
  // relies on statements_ having been reset above, as it normally shares the same list. On the
  // first call, or after a failed parse, the count is 0 and a new list is made.
  if (statements.use_count() != 1) statements = std::make_shared<SqlStatementList>();
  try {
    DavSqlParser().Reparse(text_, *statements);
    parsed_ = statements;
    statements_ = std::move(statements);
  } catch (const KelExceptBase& error) {
    KeepParseError(error);
    CallCallback();
    return;
  }
  // Only the text of an earlier parse error is cleared; what an executed statement left there
  // stays.
  if (std::exchange(parseFailed_, false)) result_.text.clear();
  result_.code = kOk;
  result_.status = "PARSER:SUCCESS:0";
}

void DavFileImport::KeepParseError(const KelExceptBase& error) {
  result_ = {};
  result_.code = error.GetCode();
  result_.text = error.what();
  result_.message = result_.text;
  result_.status = FormatStr("PARSER:ERROR:%i", static_cast<int>(error.GetCode()));
  parseFailed_ = true;
}

void DavFileImport::ParseSql(std::string_view text) {
  SetSqlText(text);
  RunParser();
}

void DavFileImport::SetSql(std::string_view text) {
  ParseSql(text);
  // After a failed parse the list is empty, so nothing runs and the parse error remains the
  // result.
  RunSql(*statements_);
}

void DavFileImport::RunSql(const SqlStatementList& statements) {
  DavSqlExec executor(*this);
  RunSql(statements, executor);
}

void DavFileImport::RunSql(const SqlStatementList& statements, DavSqlExec& executor) {
  // The test comes before the increment and the guard, so a refused call does not lower the count.
  // Depths 0 to 199 may enter, which allows 200 levels.
  if (session_->depth == kMaxNesting) throw NestingTooDeep();
  ++session_->depth;
  const ScopeGuard leave([this] { --session_->depth; });
  // A statement that parses other text replaces statements_. This reference keeps the running list
  // alive, and also keeps RunParser from filling it anew.
  const std::shared_ptr<const SqlStatementList> keepAlive = statements_;

  for (size_t index = 0; index < statements.size(); ++index) {
    executor.Execute(statements, index);
    // The result is stored before the callback, so the observer sees that of the statement just
    // run.
    KeepResult(executor);
    CallCallback();
  }
}

void DavFileImport::KeepResult(const DavSqlExec& executor) {
  result_.code = executor.GetResultCode();
  result_.text = executor.GetResultText();
  result_.status = executor.GetStatusText();
  result_.message = executor.GetFailureMessage();
  result_.columns = executor.GetResultRows();
  result_.view = executor.GetView();
  // A statement without a result table leaves table_ alone, so GetTable goes on answering with the
  // last one.
  if (DavStoreTab* table = executor.GetResultTable()) table_ = {result_.view, table};
  parseFailed_ = false;
}

DavTable DavFileImport::GetTable() const {
  if (table_ == nullptr) return {};
  table_->PublishRows();
  return static_cast<const DavTable&>(*table_);
}

void DavFileImport::Load(const std::string& fileName, const DbDescMap& databases, std::string_view tableName) {
  // The file is read first, so a failure leaves the attached databases as they were.
  if (!LoadFile(fileName)) Throw(kFileReadError, fileName);
  Attach(databases);
  if (tableName.empty()) {
    RunScriptFile();
  } else {
    ImportFile(tableName);
  }
}

bool DavFileImport::LoadFile(const std::string& fileName) {
  std::string text;
  // An empty file counts as unreadable, and the text set before is kept.
  if (!ReadTextFile(fileName, text) || text.empty()) return false;
  SetSqlText(text);
  return true;
}

void DavFileImport::RunScriptFile() {
  DavSqlParser parser;
  parser.SetText(text_);
  // One executor serves the whole script, so it lasts from one piece to the next.
  DavSqlExec executor(*this);
  try {
    // Each piece runs before the next is parsed, so statements ahead of a syntax error have
    // already taken effect.
    for (SqlStatementList next = parser.ParseText(); !next.empty(); next = parser.ParseText()) {
      RunSql(DavSqlParser::SplitStatements(next, next.front().begin(), next.front().end()), executor);
    }
  } catch (const KelExceptBase& error) {
    // An error thrown while a statement runs arrives here too and is kept in the same form before
    // the caller gets it.
    KeepParseError(error);
    throw;
  }
}

}  // namespace keldb

#include "sql/exec/DavSqlExec.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "sql/exec/SqlSession.h"
#include "sql/view/DavView.h"
#include "utils/text/Format.h"
#include "utils/text/Numbers.h"

namespace keldb {

DavSqlExec::~DavSqlExec() { session().DisconnectIfOpenedBy(*this); }

void DavSqlExec::Execute(const SqlStatementList& statements, size_t index) {
  BeginStatement(statements, index);
  status_.clear();
  resultCode_ = kOk;
  failureMessage_.clear();
  try {
    try {
      RunTokens();
    } catch (const NestingTooDeep&) {
      if (session().depth > 1) throw;
      ThrowRowColumnError(kBadStatementEnd, "Nesting is too deep!", begin_);
    }
    status_ += ":SUCCESS:0";
  } catch (const KelExceptBase& error) {
    Fail(error);
  }
}

void DavSqlExec::Fail(const KelExceptBase& error) {
  resultCode_ = error.GetCode();
  // The statement was built on a layout that is gone, and is not run again: the next one is built on the new.
  if (resultCode_ == kLayoutChanged) session().ReloadChangedTablespaces();
  failureMessage_ = error.what();
  SetResultText(GetResultText() + "\r\n" + failureMessage_);
  status_ += FormatStr(":ERROR:%i", static_cast<int>(resultCode_));
}

// Every "%i" of a row count text stands for the count. The texts have one, for which the room is taken at once.
std::string DavSqlExec::GetResultText() const {
  if (!countsRows_) return resultText_;
  constexpr std::string_view kCountMark = "%i";
  std::array<char, std::numeric_limits<int32_t>::digits10 + 2> digits{};
  const std::string_view count(digits.data(),
                               std::to_chars(digits.data(), digits.data() + digits.size(), rowCount_).ptr);
  std::string text;
  text.reserve(resultText_.size() + count.size());
  std::string_view rest = resultText_;
  for (size_t at = 0; (at = rest.find(kCountMark)) != kNpos; rest.remove_prefix(at + kCountMark.size())) {
    text.append(rest.substr(0, at)).append(count);
  }
  return text.append(rest);
}

DavStoreTab* DavSqlExec::GetResultTable() const {
  return view_ == nullptr ? nullptr : view_->TableOrNull(currentTable_);
}

void DavSqlExec::RunTokens() {
  static constexpr auto kStatements = std::to_array<Dispatch>({
      {"INSERT", "INTO", "INSERT", &DavSqlExec::Insert},
      {"DELETE", "FROM", "DELETE", &DavSqlExec::Delete},
      {"UPDATE", "", "UPDATE", &DavSqlExec::Update},
      {"COMMIT", "", "", &DavSqlExec::Commit},
      {"ROLLBACK", "", "", &DavSqlExec::Rollback},
      {"SELECT", "", "SELECT", &DavSqlExec::Select},
      {"ORDER", "BY", "", &DavSqlExec::OrderBy},
      {"CREATE", "", "CREATE", &DavSqlExec::Create},
      {"ALTER", "", "ALTER", &DavSqlExec::Alter},
      {"DROP", "", "DROP", &DavSqlExec::Drop},
      {"DESCRIBE", "", "DESCRIBE", &DavSqlExec::Describe},
      {"DESC", "", "DESCRIBE", &DavSqlExec::Describe},
      {"GRANT", "", "GRANT", &DavSqlExec::Grant},
      {"REVOKE", "", "REVOKE", &DavSqlExec::Revoke},
      {"@", "", "@SQLFILE", &DavSqlExec::RunFile},
      {"PRINT", "", "PRINT", &DavSqlExec::Print},
      {"TRUNCATE", "TABLE", "TRUNCATE", &DavSqlExec::Truncate},
      {"EXEC", "", "EXECUTE", &DavSqlExec::Exec},
      {"EXECUTE", "", "EXECUTE", &DavSqlExec::Exec},
      {"SET", "", "SET VARIABLE", &DavSqlExec::SetVariable},
      {"CONNECT", "", "CONNECT AS", &DavSqlExec::Connect},
      {"DISCONNECT", "", "DISCONNECT", &DavSqlExec::Disconnect},
      {"IF", "", "", &DavSqlExec::If},
      {"FOR", "", "", &DavSqlExec::ForLoop},
      {"BEGIN", "", "", &DavSqlExec::Block},
  });

  if (begin_ == end_) return;
  const Cursor last = end_ - 1;
  if (!last->Is(";")) ThrowRowColumnError(kBadStatementEnd, last->text, last);

  for (Cursor cursor = begin_; cursor != last;) {
    if (AcceptKeyword(cursor, ";")) continue;
    const auto entry = std::ranges::find_if(kStatements, [&](const Dispatch& each) { return cursor->Is(each.word); });
    if (entry == kStatements.end()) ThrowRowColumnError(kUnknownToken, cursor->text, cursor);
    ++cursor;
    // A first word without its second is passed over, and what follows is read as a statement of its own.
    if (!entry->secondWord.empty() && !AcceptKeyword(cursor, entry->secondWord)) continue;
    if (!entry->kind.empty()) status_ = entry->kind;
    (this->*entry->handler)(cursor);
  }
}

void DavSqlExec::Create(Cursor& cursor) {
  static constexpr auto kObjects = std::to_array<ObjectDispatch>({
      {"SEQUENCE", &DavSqlExec::CreateSequence},
      {"ROLE", &DavSqlExec::CreateRole},
      {"USER", &DavSqlExec::CreateUser},
      {"DATABASE", &DavSqlExec::CreateDatabase},
      {"TRIGGER", &DavSqlExec::IgnoreStatement},
      {"JOB", &DavSqlExec::IgnoreStatement},
  });
  DispatchObject(cursor, kObjects);
}

void DavSqlExec::Alter(Cursor& cursor) {
  static constexpr auto kObjects = std::to_array<ObjectDispatch>({
      {"SEQUENCE", &DavSqlExec::AlterSequence},
      {"SESSION", &DavSqlExec::AlterSession},
      {"SYSTEM", &DavSqlExec::AlterSystem},
      {"USER", &DavSqlExec::AlterUser},
      {"DATABASE", &DavSqlExec::AlterDatabase},
      {"TRIGGER", &DavSqlExec::AlterTrigger},
      {"JOB", &DavSqlExec::AlterJob},
  });
  DispatchObject(cursor, kObjects);
}

void DavSqlExec::Drop(Cursor& cursor) {
  static constexpr auto kObjects = std::to_array<ObjectDispatch>({
      {"SEQUENCE", &DavSqlExec::DropSequence},
      {"ROLE", &DavSqlExec::DropRole},
      {"USER", &DavSqlExec::DropUser},
      {"DATABASE", &DavSqlExec::DropDatabase},
      {"TRIGGER", &DavSqlExec::IgnoreStatement},
      {"JOB", &DavSqlExec::IgnoreStatement},
  });
  DispatchObject(cursor, kObjects);
}

// No transaction is open in the handlers that this calls, so each of their writes is committed as it is made.
void DavSqlExec::DispatchObject(Cursor& cursor, std::span<const ObjectDispatch> objects) {
  WithErrorPosition(cursor, [&] { session().EndTransaction(TransactionEnd::kCommit); });
  for (const auto& [word, handler] : objects) {
    if (!AcceptKeyword(cursor, word)) continue;
    status_.append(" ").append(word);
    return (this->*handler)(cursor);
  }
  ThrowRowColumnError(kUnknownToken, cursor->text, cursor);
}

void DavSqlExec::Expect(Cursor& cursor, std::string_view word, std::string_view complaint) const {
  if (!cursor->Is(word)) ThrowRowColumnError(kBadStatementEnd, complaint.empty() ? cursor->text : complaint, cursor);
  NextToken(cursor);
}

DbDesc DavSqlExec::SystemDatabase() const { return databases().Get(kSysDbName); }

}  // namespace keldb

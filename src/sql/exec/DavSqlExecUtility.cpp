// COMMIT, ROLLBACK, the frame of SELECT, ORDER BY, DESCRIBE, TRUNCATE TABLE, PRINT and "@".

#include "sql/DavFileImport.h"
#include "sql/exec/DavSqlExec.h"
#include "sql/exec/SqlSession.h"
#include "sql/view/DavStoreTab.h"
#include "sql/view/DavView.h"
#include "utils/file/KelFile.h"
#include "utils/file/WholeFile.h"
#include "utils/text/Numbers.h"

namespace keldb {
namespace {

std::string TypeText(const FieldEntry& entry) {
  switch (entry.type) {
    case FieldType::kChar:
      return " VARCHAR2(" + IntToString(entry.length) + ")";
    case FieldType::kShort:
      return " NUMBER(5)";
    case FieldType::kInt:
    case FieldType::kLong:
      return " NUMBER(10)";
    case FieldType::kFloat:
      return " NUMBER(10,5)";
    case FieldType::kDouble:
      return " NUMBER(20,10)";
    default:
      return "invalid field";
  }
}

}  // namespace

void DavSqlExec::Commit(Cursor& cursor) {
  ExpectEnd(cursor);
  if (!session().login.inTransaction) return;
  status_ = "COMMIT";
  WithErrorPosition(cursor, [&] { session().EndTransaction(TransactionEnd::kCommit); });
  SetResultText("Transaction commited.");
}

void DavSqlExec::Rollback(Cursor& cursor) {
  ExpectEnd(cursor);
  if (!session().login.inTransaction) return;
  status_ = "ROLLBACK";
  WithErrorPosition(cursor, [&] { session().EndTransaction(TransactionEnd::kRollback); });
  SetResultText("Transaction aborted.");
}

// A stray BEGIN or END can join several statements into one, so each view starts from no tables and no conditions.
void DavSqlExec::OpenSelectView() {
  tables_.clear();
  conditions_.clear();
  resultRows_.clear();
  view_ = std::make_shared<DavView>(&databases(), "SQLEXEC");
}

void DavSqlExec::Select(Cursor& cursor) {
  OpenSelectView();
  DavSqlBase::Select(cursor);
}

void DavSqlExec::OrderBy(Cursor& cursor) {
  const Cursor name = cursor;
  NextToken(cursor);
  const bool descending = AcceptKeyword(cursor, "DESC") || AcceptKeyword(cursor, "DESCENDING");
  if (!descending && !cursor->Is(";") && !AcceptKeyword(cursor, "ASC") && !AcceptKeyword(cursor, "ASCENDING")) {
    ThrowRowColumnError(kBadStatementEnd, "Following keywords required after the field name: ASCENDING, DESCENDING",
                        cursor);
  }
  ExpectEnd(cursor);
  DavStoreTab* table = GetResultTable();
  if (table == nullptr) ThrowRowColumnError(kObjectNotInitialized, name->text, name);

  std::string field(name->text);
  if (field.find('.') != kNpos) {
    const SqlFieldName qualified = ResolveField(field, name);
    if (qualified.table != currentTable_) ThrowRowColumnError(kFieldUnavailable, field, name);
    // A qualified name means the dictionary's field, also when an alias has taken its bare name.
    field = table->AliasOf(qualified.field, IfMissing::kAnswer);
    if (field.empty()) {
      field = qualified.field;
      if (view_->HasField(currentTable_, field)) ThrowRowColumnError(kAmbiguousFieldName, field, name);
    }
  }
  WithErrorPosition(name, [&] { table->ListSort(field, descending ? SortOrder::kDescending : SortOrder::kAscending); });
}

void DavSqlExec::Describe(Cursor& cursor) {
  SetResultText("Invalid object name");
  const std::string name(cursor->text);
  WithErrorPosition(cursor, [&] {
    const DavTable& table = OpenStatementView(cursor);
    ExpectEnd(cursor);
    std::string text = "create table " + name + "(\r\n";
    for (int32_t index = 0; index < table.FieldCount(); ++index) {
      const DavFld& field = table.FieldByIndex(index);
      text += "  " + field.GetFieldName() + " " + TypeText(field.GetFieldDesc());
      text += index + 1 < table.FieldCount() ? ",\r\n" : ");\r\n";
    }
    SetResultText(text);
  });
}

void DavSqlExec::Truncate(Cursor& cursor) {
  SetResultText("Invalid object name");
  const std::string name(cursor->text);
  WithErrorPosition(cursor, [&] {
    DavTable& table = OpenStatementView(cursor);
    ExpectEnd(cursor);
    session().EndTransaction(TransactionEnd::kCommit);
    table.Truncate();
  });
  SetResultText("Table " + name + " truncated.");
}

void DavSqlExec::Print(Cursor& cursor) {
  const Cursor end = FindNamedItem(cursor, end_, ";");
  SetResultText(cursor == end ? "" : EvaluateExpression(cursor, end));
  cursor = end;
}

void DavSqlExec::RunFile(Cursor& cursor) {
  if (cursor != begin_ + 1 || cursor->Is(";") || !cursor[1].Is(";")) {
    ThrowRowColumnError(kBadStatementEnd, "Bad file processing command!", cursor);
  }
  std::string script;
  if (const auto& reader = GetRunner().GetScriptReader()) {
    WithErrorPosition(cursor, [&] { script = reader(std::string(cursor->text)); });
  } else if (!ReadTextFile(cursor->text, script)) {
    const bool opens = KelFile(cursor->text, 'r').IsOpen();
    ThrowRowColumnError(kFileReadError, opens ? "File read error!" : "File cannot open!", cursor);
  }
  try {
    GetRunner().SetSql(script);
  } catch (const KelExceptBase& error) {
    ThrowRowColumnError(kBadStatementEnd, error.what(), cursor);
  }
  ++cursor;
}

}  // namespace keldb

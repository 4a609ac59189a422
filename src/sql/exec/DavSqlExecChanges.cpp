// INSERT, UPDATE and DELETE. Each reads its statement to the end before it begins a transaction or changes a record.

#include <algorithm>
#include <utility>

#include "sql/exec/DavSqlExec.h"
#include "sql/exec/SqlSession.h"
#include "sql/view/DavStoreTab.h"
#include "sql/view/DavView.h"

namespace keldb {
namespace {

// A shorter text would leave the tail of the old one in the record, where a field of raw bytes would still compare it.
// Of an array only the first element is set, and the others must stay.
void Assign(DavTable& record, const DavFld& field, std::string_view text) {
  const FieldEntry& entry = field.GetFieldDesc();
  const auto bytes = record.RecordBuffer().subspan(entry.imageOffset(record.recordEntry()), entry.length);
  if (entry.type == FieldType::kChar && entry.dimensions[1] == 0) std::ranges::fill(bytes, 0);
  record.GetDbDesc()->TextToField(bytes, text, field.GetFieldNumber());
}

}  // namespace

void DavSqlExec::Insert(Cursor& cursor) { ChangeRows(cursor, "%i record inserted.", &DavSqlExec::InsertRow); }

void DavSqlExec::Delete(Cursor& cursor) { ChangeRows(cursor, "%i record deleted.", &DavSqlExec::DeleteRows); }

void DavSqlExec::Update(Cursor& cursor) { ChangeRows(cursor, "%i record updated.", &DavSqlExec::UpdateRows); }

void DavSqlExec::ChangeRows(Cursor& cursor, std::string_view resultText,
                            int32_t (DavSqlExec::*change)(DavStoreTab&, Cursor&)) {
  SqlSession& shared = session();
  shared.found = false;
  shared.rowCount = 0;
  SetResultText("");
  try {
    WithErrorPosition(cursor, [&] { rowCount_ = (this->*change)(OpenStatementView(cursor), cursor); });
  } catch (const KelExceptBase&) {
    view_.reset();
    shared.rowCount = 0;
    throw;
  }
  shared.rowCount = rowCount_;
  SetRowCountText(std::string(resultText));
}

DavStoreTab& DavSqlExec::OpenStatementView(Cursor& cursor) {
  OpenSelectView();
  const SqlTableName& name = tables_.emplace_back(ResolveTable(cursor->text, cursor));
  NextToken(cursor);
  currentTable_ = name.table;
  return view_->AddTable({.database = name.tablespace, .table = name.table});
}

// A transaction that the caller began is used but stays the caller's: COMMIT and ROLLBACK do not end it.
void DavSqlExec::EnsureTransaction(const DavTable& table) const {
  bool& begun = session().login.inTransaction;
  if (!begun) begun = table.BeginTransaction("SQL", IfActive::kAnswer);
}

// Without a key, moves follow the physical order and writes go to the current record.
void DavSqlExec::ClearKey(DavTable& table) { table.SetKey(""); }

int32_t DavSqlExec::InsertRow(DavStoreTab& table, Cursor& cursor) {
  const std::vector<DavFld*> fields = ParseInsertColumns(table, cursor);
  const std::vector<Expression> values = ParseInsertValues(cursor, fields.size());
  if (values.size() != fields.size()) ThrowRowColumnError(kValueCountMismatch, "", cursor);
  NextToken(cursor);
  ExpectEnd(cursor);

  table.ClearBuffer();
  for (size_t index = 0; index < fields.size(); ++index) {
    Assign(table, *fields[index], EvaluateForField(values[index], {.target = fields[index]}));
  }
  EnsureTransaction(table);
  table.NewRec();
  CollectNewValues(table);
  session().found = true;
  return 1;
}

// Reads up to the first value.
std::vector<DavFld*> DavSqlExec::ParseInsertColumns(DavTable& table, Cursor& cursor) const {
  std::vector<DavFld*> fields;
  fields.reserve(static_cast<size_t>(table.FieldCount()));
  if (AcceptKeyword(cursor, "(")) {
    const Cursor close = FindNamedItem(cursor, end_, ")");
    const bool hasValues = close != end_ && close[1].Is("VALUES") && FindNamedItem(close + 1, end_, ")") != end_;
    if (!hasValues) ThrowRowColumnError(kMissingInsertValues, "", cursor);
    for (; cursor != close; ++cursor) {
      if (!cursor->Is(",") && !cursor->Is("NULL")) fields.push_back(&table.FieldByName(cursor->text));
    }
    ++cursor;
  } else {
    for (const FieldEntry& entry : table.GetRecordFields()) {
      if (!entry.hasValue()) break;
      fields.push_back(&table.FieldByIndex(static_cast<int32_t>(fields.size())));
    }
  }
  if (!AcceptKeyword(cursor, "VALUES") || !AcceptKeyword(cursor, "(")) {
    ThrowRowColumnError(kMissingInsertValues, "", cursor);
  }
  return fields;
}

// Reads up to the closing parenthesis. Room for the values that the columns expect is taken at once; more are read
// only to be refused by the count.
std::vector<Expression> DavSqlExec::ParseInsertValues(Cursor& cursor, size_t expected) const {
  std::vector<Expression> values;
  values.reserve(expected);
  while (!cursor->Is(")")) {
    const Cursor end = std::find_if(cursor, end_, [](const auto& token) { return token.Is(",") || token.Is(")"); });
    if (end == end_) ThrowRowColumnError(kBadStatementEnd, "Missing value for INSERT", cursor);
    values.push_back(ParseExpression(cursor, end));
    cursor = end;
    AcceptKeyword(cursor, ",");
  }
  return values;
}

void DavSqlExec::CollectNewValues(const DavTable& table) const {
  auto& values = session().newValues;
  const std::vector<std::string>& names = table.GetFieldNames();
  values.resize(names.size());
  for (size_t index = 0; index < names.size(); ++index) {
    values[index].first = names[index];
    values[index].second = SqlTextOf(table.FieldByIndex(static_cast<int32_t>(index)));
  }
}

// Reads the rest of an UPDATE or DELETE. The rows that a WHERE selects are found again by the primary key, so there has
// to be one.
void DavSqlExec::ParseChangeCondition(const DavTable& table, Cursor& cursor) {
  if (!AcceptKeyword(cursor, "WHERE")) return ExpectEnd(cursor);
  const Cursor end = FindNamedItem(cursor, end_, ";");
  ParseWhere(cursor, end);
  if (table.GetPrimaryKeyName().empty()) {
    ThrowRowColumnError(kFunctionUnavailable, "Cannot modify without primary index!", cursor);
  }
  cursor = end;
}

// The write lock comes before the first read. Two users who had both read the table would each wait for the other to
// give up its read lock, until both failed.
void DavSqlExec::LockForChange(const DavTable& table) const {
  EnsureTransaction(table);
  databases().LockRecords({{table.GetQualifiedName(), "w"}});
}

// Only a WHERE sets FOUND.
void DavSqlExec::SelectRowsToChange() {
  if (conditions_.empty()) {
    view_->FindWhere();
  } else {
    ApplyWhere();
  }
}

// Triggers run on the user's own slot and may define another key, so here and below it is set anew for each row.
int32_t DavSqlExec::DeleteRows(DavStoreTab& table, Cursor& cursor) {
  ParseChangeCondition(table, cursor);
  LockForChange(table);
  if (table.GetPrimaryKeyName().empty()) return DeleteInPlace(table);

  SelectRowsToChange();
  int32_t count = 0;
  while (table.ListGo(0) && table.SetPrimaryKey() && table.DelRec(IfMissing::kThrow)) ++count;
  return count;
}

// A trigger may take the place of a delete and keep the record, or add records, so the table need not become empty.
int32_t DavSqlExec::DeleteInPlace(DavStoreTab& table) {
  const int32_t total = table.GetCount();
  int32_t count = 0;
  int32_t kept = 0;
  ClearKey(table);
  for (bool more = table.Move(Step::kFirst); more && count < total; ++count) {
    table.DelRec(IfMissing::kThrow);
    ClearKey(table);
    if (table.Move(Step::kCurrent)) {
      ++kept;
      more = table.Move(Step::kNext);
    } else {
      // The place of a deleted record is lost as soon as a trigger touches another table.
      more = table.Move(Step::kFirst);
      for (int32_t passed = 0; more && passed < kept; ++passed) more = table.Move(Step::kNext);
    }
  }
  return count;
}

int32_t DavSqlExec::UpdateRows(DavStoreTab& table, Cursor& cursor) {
  if (!AcceptKeyword(cursor, "SET")) ThrowRowColumnError(kMissingSet, "", cursor);
  const std::vector<Assignment> assignments = ParseSetList(table, cursor);
  ParseChangeCondition(table, cursor);
  LockForChange(table);
  ClearKey(table);
  if (!table.GetPrimaryKeyName().empty()) return UpdateSelection(table, assignments);

  int32_t count = 0;
  for (Step step = Step::kFirst; table.Move(step); step = Step::kNext) {
    ApplySetList(assignments, table);
    table.ModRec(IfMissing::kThrow);
    ClearKey(table);
    ++count;
  }
  return count;
}

int32_t DavSqlExec::UpdateSelection(DavStoreTab& table, const std::vector<Assignment>& assignments) {
  SelectRowsToChange();
  DbDesc database = databases().Get(table.GetDbName());
  DavTable record(&database, table.GetName());
  const std::string key = record.GetPrimaryKeyName();
  int32_t count = 0;
  while (table.ListNext()) {
    std::ranges::copy(table.RecordBuffer(), record.RecordBuffer().begin());
    if (!record.FindRecByKey(key)) ThrowRowColumnError(kNotFound, "Modified record is missing.", end_ - 1);
    ApplySetList(assignments, record);
    // The key may be among the new values, so the write must not look the record up by it.
    ClearKey(record);
    if (!record.ModRec(IfMissing::kAnswer)) ThrowRowColumnError(kNotFound, "Modified record is missing.", end_ - 1);
    ++count;
  }
  return count;
}

std::vector<DavSqlExec::Assignment> DavSqlExec::ParseSetList(DavTable& table, Cursor& cursor) const {
  std::vector<Assignment> assignments;
  do {
    const std::string& name = TakeToken(cursor);
    if (!AcceptKeyword(cursor, "=")) ThrowRowColumnError(kFieldValueNotSettable, name, cursor);
    const Cursor end = std::find_if(
        cursor, end_, [](const DavSqlToken& token) { return token.Is("WHERE") || token.Is(";") || token.Is(","); });
    assignments.push_back({&table.FieldByName(name), ParseExpression(cursor, end)});
    cursor = end;
  } while (AcceptKeyword(cursor, ","));
  return assignments;
}

// Every value is worked out from the row as it was, so that SET a = b, b = a exchanges the two.
void DavSqlExec::ApplySetList(const std::vector<Assignment>& assignments, DavTable& record) {
  std::vector<std::string> texts;
  texts.reserve(assignments.size());
  for (const auto& [field, value] : assignments) texts.push_back(EvaluateForField(value, {.target = field}));
  for (size_t index = 0; index < texts.size(); ++index) Assign(record, *assignments[index].field, texts[index]);
}

}  // namespace keldb

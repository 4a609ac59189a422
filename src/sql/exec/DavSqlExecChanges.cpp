// INSERT, UPDATE and DELETE. Each reads its statement to the end before it begins a transaction or changes a record.

#include <algorithm>
#include <span>
#include <utility>

#include "sql/exec/DavSqlExec.h"
#include "sql/exec/SqlSession.h"
#include "sql/view/DavStoreTab.h"
#include "sql/view/DavView.h"
#include "tablelib/FieldText.h"

namespace keldb {
namespace {

// The bytes of an attached field in its table's record buffer; none where the field must be read through its object: a
// detached field, one without a value, or one that the record has no room for.
std::span<uint8_t> FieldBytes(std::span<uint8_t> record, const DavTable& table, const DavFld& field) {
  const FieldEntry& entry = field.GetFieldDesc();
  const size_t offset = entry.imageOffset(table.recordEntry());
  const auto length = static_cast<size_t>(entry.length);
  const bool inPlace = !field.IsDetached() && entry.hasValue() && length >= ValueSize(entry.type) &&
                       offset <= record.size() && length <= record.size() - offset;
  return inPlace ? record.subspan(offset, length) : std::span<uint8_t>();
}

// A shorter text would leave the tail of the old one in the record, where a field of raw bytes would still compare it.
// Of an array only the first element is set, and the others must stay. `record` is the table's record buffer.
void Assign(std::span<uint8_t> record, const DavTable& table, const DavFld& field, std::string_view text) {
  const FieldEntry& entry = field.GetFieldDesc();
  const auto bytes = record.subspan(entry.imageOffset(table.recordEntry()), entry.length);
  if (entry.type == FieldType::kChar && entry.dimensions[1] == 0) std::ranges::fill(bytes, 0);
  table.GetDbDesc()->TextToField(bytes, text, field.GetFieldNumber());
}

// Where a value begins, which is where its field's refusal of it is shown.
Cursor FirstToken(const Expression& expression) {
  return std::ranges::min(expression, {}, &ExpressionItem::token).token;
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
  // Without a list of columns the fields are the table's first ones in its order.
  const bool allFields = !cursor->Is("(");
  const std::vector<DavFld*> fields = ParseInsertColumns(table, cursor);
  const std::vector<InsertValue> values = ParseInsertValues(cursor, fields.size());
  if (values.size() != fields.size()) ThrowRowColumnError(kValueCountMismatch, "", cursor);
  NextToken(cursor);
  ExpectEnd(cursor);

  std::span<uint8_t> record = table.RecordBuffer();
  std::ranges::fill(record, 0);
  for (size_t index = 0; index < fields.size(); ++index) {
    const DavFld& field = *fields[index];
    const InsertValue& value = values[index];
    if (value.literal != nullptr) {
      WithErrorPosition(value.literal, [&] { Assign(record, table, field, value.literal->text); });
    } else {
      const std::string text = EvaluateForField(value.expression, {.target = &field});
      // An evaluation may reach the database, and the buffer is asked for again in case it was replaced.
      record = table.RecordBuffer();
      WithErrorPosition(FirstToken(value.expression), [&] { Assign(record, table, field, text); });
    }
  }
  EnsureTransaction(table);
  table.NewRec();
  CollectNewValues(table, allFields ? std::span<DavFld* const>(fields) : std::span<DavFld* const>());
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
    // The record's fields in their order, up to the first compound key or group: the values stand for the plain
    // fields before it, and a table that starts with one takes none.
    for (const FieldEntry& entry : table.GetDbDesc()->dictionary().FieldsOf(table.recordId())) {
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
// only to be refused by the count. A lone literal is its own value, which no parse could refuse.
std::vector<DavSqlExec::InsertValue> DavSqlExec::ParseInsertValues(Cursor& cursor, size_t expected) const {
  std::vector<InsertValue> values;
  values.reserve(expected);
  while (!cursor->Is(")")) {
    const Cursor end = std::find_if(cursor, end_, [](const auto& token) { return token.Is(",") || token.Is(")"); });
    if (end == end_) ThrowRowColumnError(kBadStatementEnd, "Missing value for INSERT", cursor);
    if (end == cursor + 1 && StandsForItself(*cursor)) {
      values.push_back({.literal = cursor});
    } else {
      values.push_back({.expression = ParseExpression(cursor, end)});
    }
    cursor = end;
    AcceptKeyword(cursor, ",");
  }
  return values;
}

// Each text is written over the one of the insert before, so that its room is used again.
void DavSqlExec::CollectNewValues(const DavTable& table, std::span<DavFld* const> leading) const {
  auto& values = session().newValues;
  const std::vector<std::string>& names = table.GetFieldNames();
  const std::span<uint8_t> record = table.RecordBuffer();
  values.resize(names.size());
  for (size_t index = 0; index < names.size(); ++index) {
    const DavFld& field = index < leading.size() ? *leading[index] : table.FieldByIndex(static_cast<int32_t>(index));
    auto& [name, text] = values[index];
    name = names[index];
    const std::span<uint8_t> bytes = FieldBytes(record, table, field);
    if (bytes.empty()) {
      text = SqlTextOf(field);
    } else {
      AssignValueText(field.GetFieldDesc(), bytes, text);
      ShapeSqlText(field.GetFieldDesc().type, text);
    }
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
    const std::string name(TakeToken(cursor));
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
  const std::span<uint8_t> buffer = record.RecordBuffer();
  for (size_t index = 0; index < texts.size(); ++index) {
    const Assignment& assignment = assignments[index];
    WithErrorPosition(FirstToken(assignment.value), [&] { Assign(buffer, record, *assignment.field, texts[index]); });
  }
}

}  // namespace keldb

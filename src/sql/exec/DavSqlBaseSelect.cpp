// SELECT: its clauses, its tables and its columns. The rows themselves stay in the view.

#include <algorithm>
#include <map>

#include "sql/exec/DavSqlBase.h"
#include "sql/view/DavView.h"
#include "tablelib/DbDescMap.h"

namespace keldb {
namespace {

// A parameter that cannot be read shows the reason in its place.
std::string ReadServerParam(const DbDescMap& databases, const std::string& name) {
  try {
    return databases.GetServerParam(name);
  } catch (const KelExceptBase& error) {
    return error.what();
  } catch (const std::exception&) {
    return "uncaught exception";
  }
}

// Leaves each table of the view only its selected fields, under their aliases.
void RestrictFields(const DavView& view, const std::vector<ResultColumn>& columns) {
  std::map<std::string, std::vector<std::string>> selected;
  for (const ResultColumn& column : columns) {
    std::vector<std::string>& fields = selected[view.FindTable(column.table).GetName()];
    if (std::ranges::find(fields, column.field) == fields.end()) fields.push_back(column.field);
  }
  // The tables come fresh from FROM, without aliases. One whose fields are all selected in their order keeps them, and
  // is only marked as having a list of its own, as a new list would have marked it.
  for (DavStoreTab* table : view.GetMaster().CollectTables()) {
    std::vector<std::string>& fields = selected[table->GetName()];
    if (table->GetFieldNames() == fields) {
      table->SetOwnFieldList(true);
    } else {
      table->SetFieldList(std::move(fields));
    }
  }
  for (const ResultColumn& column : columns) {
    if (!column.alias.empty()) view.FindTable(column.table).AddAlias(column.alias, column.field);
  }
}

}  // namespace

void DavSqlBase::Select(Cursor& cursor) {
  SetResultText("SELECT FAILED");
  const Cursor last = FindNamedItem(cursor, end_, ";");
  if (last == end_) ThrowRowColumnError(kBadStatementEnd, "Syntax error, token not found!", cursor);
  const Cursor order = FindNamedItem(cursor, last, "ORDER");
  const Cursor from = FindNamedItem(cursor, order, "FROM");
  if (from == order) ThrowRowColumnError(kBadStatementEnd, "There are not any FROM keyword!", from);

  if (from[1].Is("system") && from[2].Is(";")) {
    SelectServerParams(cursor, from);
  } else {
    Cursor condition = FindNamedItem(from, order, "WHERE");
    if (condition == order) condition = FindNamedItem(from, order, "ON");
    ParseFrom(from + 1, condition, order);
    ParseSelectList(cursor, from);
  }
  cursor = order;
  SetRowCountText("%i row selected.");
}

void DavSqlBase::ParseFrom(Cursor cursor, Cursor condition, Cursor end) {
  while (cursor < condition) {
    if (cursor->Is("RIGHT")) {
      NextToken(cursor);
      if (!AcceptKeyword(cursor, "JOIN")) {
        ThrowRowColumnError(kBadStatementEnd, "JOIN kaeyword not found after right in select.", cursor);
      }
    }
    tables_.push_back(ResolveTable(cursor->text, cursor));
    ++cursor;
    if (cursor < condition && cursor->Is(",")) ++cursor;
  }
  const bool hasCondition = condition != end;
  if (tables_.size() > 1 && !hasCondition) ThrowRowColumnError(kMissingCondition, "", end);

  const Cursor conditionStart = hasCondition ? condition + 1 : end;
  if (hasCondition) ParseWhere(conditionStart, end);
  BuildJoinTree(conditionStart);
  if (condition->Is("ON")) {
    view_->ForEachTable(TableOption::kKeepChildlessRows);
  } else {
    view_->ForEachTableRemove(TableOption::kKeepChildlessRows);
  }
  ApplyWhere();
}

void DavSqlBase::ParseSelectList(Cursor cursor, Cursor end) {
  if (AcceptKeyword(cursor, "*") && cursor == end) {
    const DavStoreTab& master = view_->GetMaster();
    for (const std::string& field : master.GetFieldNames()) resultRows_.push_back({master.tableName(), field, ""});
    return;
  }
  while (cursor != end) {
    if (AcceptKeyword(cursor, ",")) continue;
    const SqlFieldName name = ResolveField(cursor->text, cursor);
    if (std::ranges::find(tables_, static_cast<const SqlTableName&>(name)) == tables_.end()) {
      ThrowRowColumnError(kTableUnavailable, name.table, cursor);
    }
    // Groups and compound keys are in the dictionary too, but have no value to show.
    if (!view_->HasField(name.table, name.field)) ThrowRowColumnError(kFieldUnavailable, name.field, cursor);
    resultRows_.push_back({name.table, name.field, ""});
    ++cursor;
    if (!AcceptKeyword(cursor, "AS")) continue;
    if (cursor == end || cursor->Is(",")) {
      ThrowRowColumnError(kBadStatementEnd, "Missing alias after the AS keyword!", cursor);
    }
    resultRows_.back().alias = TakeToken(cursor);
  }
  RestrictFields(*view_, resultRows_);
}

// The one row hangs on a table of the system database only because a view needs a table; none of its records is read.
void DavSqlBase::SelectServerParams(Cursor cursor, Cursor end) {
  DavStoreTab& table = view_->AddTable({.database = kSysDbName, .table = "FIELDS"});
  currentTable_ = table.GetName();
  table.SetFieldList({});
  for (; cursor != end; ++cursor) {
    if (cursor->Is(",")) continue;
    const std::string name = ToUpper(cursor->text);
    resultRows_.push_back({currentTable_, name, ""});
    if (table.HasName(name, DavTable::Names::kFields)) continue;

    const std::string value = ReadServerParam(databases(), std::string(cursor->text));
    const auto size = static_cast<int16_t>(std::min<size_t>(value.size() + 2, INT16_MAX));
    table.AddField(name, FieldType::kChar, size, Signedness::kUnsigned);
    table.FieldByName(name).SetText(value);
  }
  table.ClearBuffer();
  table.LoadCurrent();
  rowCount_ = 1;
}

}  // namespace keldb

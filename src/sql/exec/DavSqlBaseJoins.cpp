// The tree of tables behind a join. A condition DETAIL.F = MASTER.G hangs the left table under the right one.

#include <algorithm>

#include "sql/exec/DavSqlBase.h"
#include "sql/view/DavView.h"

namespace keldb {
namespace {

const SqlTableName& TableOf(const DavSqlOperand& operand) { return operand; }

bool JoinsTables(const DavSqlCondition& condition) {
  return condition.IsLink() && TableOf(condition.left) != TableOf(condition.right);
}

// Whether the table was in the list.
bool RemoveTable(const SqlTableName& table, std::vector<SqlTableName>& tables) {
  const auto found = std::ranges::find(tables, table);
  if (found == tables.end()) return false;
  tables.erase(found);
  return true;
}

// The one table that is nobody's detail.
SqlTableName FindMainTable(std::vector<SqlTableName> tables, const std::vector<DavSqlCondition>& conditions,
                           Cursor conditionStart) {
  for (const DavSqlCondition& condition : conditions) {
    if (!JoinsTables(condition)) continue;
    if (condition.op != CompareOp::kEqual) {
      ThrowRowColumnError(kUnknownOperator, condition.opToken->text, condition.opToken);
    }
    RemoveTable(condition.left, tables);
  }
  if (tables.size() != 1) ThrowRowColumnError(kMainTableUnknown, "", conditionStart);
  return tables.front();
}

// The first link to a table places it. Its further links are left to be tested as conditions.
void AddJoinedTables(DavView& view, const SqlTableName& master, const std::vector<DavSqlCondition>& conditions,
                     std::vector<SqlTableName>& remaining) {
  for (const DavSqlCondition& link : conditions) {
    if (!JoinsTables(link) || TableOf(link.right) != master || !RemoveTable(link.left, remaining)) continue;
    view.AddTable({.database = link.left.tablespace,
                   .table = link.left.table,
                   .parent = master.table,
                   .masterField = link.right.field,
                   .detailField = link.left.field});
    AddJoinedTables(view, link.left, conditions, remaining);
  }
}

}  // namespace

void DavSqlBase::BuildJoinTree(Cursor conditionStart) {
  const SqlTableName main = FindMainTable(tables_, conditions_, conditionStart);
  currentTable_ = main.table;
  view_->AddTable({.database = main.tablespace, .table = main.table});

  std::vector<SqlTableName> remaining = tables_;
  RemoveTable(main, remaining);
  AddJoinedTables(*view_, main, conditions_, remaining);
  // Tables that are linked only to each other are not joined to the main one at all.
  if (!remaining.empty()) ThrowRowColumnError(kMainTableUnknown, "", conditionStart);
}

}  // namespace keldb

// WHERE and ON clauses: comparisons joined by AND, each between a field and a value or another field.

#include <algorithm>
#include <utility>

#include "sql/exec/DavSqlBase.h"
#include "sql/exec/SqlSession.h"
#include "sql/view/DavStoreTab.h"
#include "sql/view/DavView.h"

namespace keldb {
namespace {

// The token after the value that begins at `first`. Outside parentheses a value holds no comparison, no logic and no
// keyword, and it is over as soon as something other than an operator follows a complete operand.
Cursor EndOfValue(Cursor first, Cursor end) {
  if (first->kind == TokenKind::kKeyword && first != end) return first + 1;
  int depth = 0;
  bool complete = false;
  for (Cursor token = first; token != end; ++token) {
    const SqlOperatorEntry* op = OperatorOf(*token);
    const bool isOperand = (op == nullptr && !token->Is("(") && !token->Is(")")) || token->Is("@");
    if (depth == 0 && (token->kind == TokenKind::kKeyword || (isOperand && complete) ||
                       (op != nullptr && (op->IsComparison() || op->IsLogical())))) {
      return token;
    }
    if (token->Is("(")) ++depth;
    if (token->Is(")")) --depth;
    if (token->Is("@") && token + 1 != end) ++token;
    complete = isOperand || token->Is(")");
  }
  return end;
}

CompareOp ReadCompareOp(Cursor token, Cursor end) {
  if (token == end) ThrowRowColumnError(kBadStatementEnd, token->text, token);
  if (token->Is("=")) return CompareOp::kEqual;
  if (token->Is("<>")) return CompareOp::kNotEqual;
  if (token->Is(">=")) return CompareOp::kGreaterOrEqual;
  if (token->Is("<=")) return CompareOp::kLessOrEqual;
  if (token->Is("LIKE")) return CompareOp::kLike;
  if (token->Is("BETWEEN")) return CompareOp::kBetween;
  if (token->Is("<") || token->Is(">"))
    ThrowRowColumnError(kBadStatementEnd, "Missing operandus for operation!", token);
  ThrowRowColumnError(kUnknownOperator, token->text, token);
}

// The operator that says the same with its operands exchanged.
CompareOp Mirror(CompareOp op) {
  if (op == CompareOp::kGreaterOrEqual) return CompareOp::kLessOrEqual;
  return op == CompareOp::kLessOrEqual ? CompareOp::kGreaterOrEqual : op;
}

std::string Describe(const DavSqlCondition& condition) {
  return condition.left.field + std::string(condition.opToken->text) + condition.right.field;
}

}  // namespace

void DavSqlBase::ParseWhere(Cursor cursor, Cursor end) {
  if (cursor == end) ThrowRowColumnError(kMissingCondition, "", cursor);
  ParseCondition(cursor, end);
  while (cursor != end) {
    if (!AcceptKeyword(cursor, "AND")) ThrowRowColumnError(kBadCondition, cursor->text, cursor);
    ParseCondition(cursor, end);
  }
}

void DavSqlBase::ParseCondition(Cursor& cursor, Cursor end) {
  DavSqlCondition condition;
  condition.left = ParseOperand(cursor, end);
  condition.op = ReadCompareOp(cursor, end);
  condition.opToken = cursor++;
  condition.right = ParseOperand(cursor, end);
  if (condition.op != CompareOp::kBetween) return AddCondition(std::move(condition));

  if (!AcceptKeyword(cursor, "AND")) {
    ThrowRowColumnError(kBadCondition, "Missing AND keyword! " + Describe(condition), cursor);
  }
  if (cursor == end) {
    ThrowRowColumnError(kBadCondition, "Missing second value after the AND keyword! " + Describe(condition), cursor);
  }
  condition.second = ParseOperand(cursor, end);
  if (!condition.right.IsField() && !condition.second.IsField()) return AddCondition(std::move(condition));

  AddCondition({condition.left, CompareOp::kGreaterOrEqual, condition.opToken, condition.right, {}});
  AddCondition({condition.left, CompareOp::kLessOrEqual, condition.opToken, condition.second, {}});
}

DavSqlOperand DavSqlBase::ParseOperand(Cursor& cursor, Cursor end) const {
  if (cursor == end) ThrowRowColumnError(kBadStatementEnd, "Missing value for SELECT", cursor);
  const Cursor first = cursor;
  if (std::optional<SqlFieldName> field = TryResolveField(first)) {
    ++cursor;
    return {std::move(*field), {}, first};
  }
  cursor = EndOfValue(first, end);
  return {{}, ParseExpression(first, cursor), first};
}

void DavSqlBase::AddCondition(DavSqlCondition condition) {
  if (!condition.left.IsField()) {
    if (!condition.right.IsField() || condition.op == CompareOp::kLike) {
      ThrowRowColumnError(kBadCondition, Describe(condition), condition.left.token);
    }
    std::swap(condition.left, condition.right);
    condition.op = Mirror(condition.op);
  }
  for (const DavSqlOperand* operand : {&condition.left, &condition.right}) {
    const SqlTableName& table = *operand;
    if (operand->IsField() && std::ranges::find(tables_, table) == tables_.end()) {
      ThrowRowColumnError(kTableUnavailable, table.table, operand->token);
    }
  }
  conditions_.push_back(std::move(condition));
}

RowCondition DavSqlBase::ToRowCondition(const DavSqlCondition& condition) {
  RowCondition row;
  row.table = condition.left.table;
  row.field = condition.left.field;
  row.op = condition.op;
  if (condition.IsLink()) {
    row.otherTable = condition.right.table;
    row.otherField = condition.right.field;
    return row;
  }
  const ValueUse use = {.target = &view_->FindTable(row.table).FieldByName(row.field), .perRow = false};
  row.value = EvaluateForField(condition.right.value, use);
  if (condition.op == CompareOp::kBetween) row.upperValue = EvaluateForField(condition.second.value, use);
  return row;
}

void DavSqlBase::ApplyWhere() {
  for (const DavSqlCondition& condition : conditions_) {
    WithErrorPosition(condition.left.token, [&] { view_->AddCondition(ToRowCondition(condition)); });
  }
  SqlSession& shared = session();
  shared.found = false;
  shared.rowCount = 0;
  view_->FindWhere();
  rowCount_ = view_->RecordCount();
  shared.rowCount = rowCount_;
  shared.found = rowCount_ > 0;
}

}  // namespace keldb

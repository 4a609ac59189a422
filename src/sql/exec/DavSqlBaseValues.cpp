// Evaluating expressions and the names in them: fields, variables, sequences and the rows of loops.

#include <algorithm>
#include <utility>

#include "sql/exec/DavSqlBase.h"
#include "sql/exec/SqlSession.h"
#include "sql/view/DavStoreTab.h"
#include "sql/view/DavView.h"
#include "tablelib/FunctionLoader.h"
#include "utils/text/Numbers.h"

namespace keldb {
namespace {

SqlValue::Kind KindOf(const DavSqlToken& token) {
  switch (token.kind) {
    case TokenKind::kWord:
    case TokenKind::kString:
      return SqlValue::Kind::kText;
    case TokenKind::kNumber:
      return SqlValue::Kind::kNumber;
    case TokenKind::kKeyword:
      return SqlValue::Kind::kKeyword;
    default:
      return SqlValue::Kind::kOther;
  }
}

SqlValue ValueOf(const DavFld& field, Cursor token) {
  const FieldEntry& entry = field.GetFieldDesc();
  const bool isCharacter = entry.type == FieldType::kChar && entry.length == 1;
  return {SqlTextOf(field), isCharacter ? SqlValue::Kind::kCharacter : SqlValue::Kind::kText, token};
}

}  // namespace

std::string DavSqlBase::EvaluateExpression(const Expression& expression, const ValueUse& use) {
  if (expression.size() == 1) return EvaluateOperand(expression.front().token, use).text;

  // Only a whole value is shaped for its field.
  const ValueUse operandUse = {.perRow = use.perRow};
  std::vector<SqlValue> stack;
  for (const auto& [token, op] : expression) {
    if (op == nullptr) {
      stack.push_back(EvaluateOperand(token, operandUse));
    } else if (op->operands == 1) {
      stack.back() = ApplyOperator(op->op, stack.back(), token);
    } else {
      const SqlValue right = std::move(stack.back());
      stack.pop_back();
      stack.back() = ApplyOperator(op->op, stack.back(), right, token);
    }
  }
  return std::move(stack.back().text);
}

std::string DavSqlBase::EvaluateExpression(Cursor first, Cursor end) {
  return EvaluateExpression(ParseExpression(first, end), {});
}

std::string DavSqlBase::EvaluateForField(const Expression& expression, const ValueUse& use) {
  if (expression.size() == 1 && expression.front().token->Is("NULL")) return "";
  return EvaluateExpression(expression, use);
}

bool DavSqlBase::StandsForItself(const DavSqlToken& token) {
  if (token.kind == TokenKind::kString) return !IsNextval(token.text);
  return token.kind == TokenKind::kNumber && token.text.find('.') == kNpos;
}

// What a name stands for is data from then on: it is never looked up or evaluated again.
SqlValue DavSqlBase::EvaluateOperand(Cursor token, const ValueUse& use) {
  if (token->kind == TokenKind::kFunction) return {EvaluateFunction(token, use), SqlValue::Kind::kText, token};
  if (token->Is("@")) return {ReadVariable(token), SqlValue::Kind::kText, token};
  if (const std::optional<SqlFieldName> field = TryResolveField(token)) return ReadField(*field, token, use);
  if (const std::optional<std::string> sequence = IsNextval(token->text)) {
    return {NextSequenceValue(*sequence, token), SqlValue::Kind::kNumber, token};
  }
  DavView* loop = token->kind == TokenKind::kString ? nullptr : ResolveViewReference(token->text);
  if (loop != nullptr)
    return ValueOf(loop->ResolveField(ToUpper(token->text.substr(token->text.find('.') + 1))), token);
  return {std::string(token->text), KindOf(*token), token};
}

SqlValue DavSqlBase::ReadField(const SqlFieldName& name, Cursor token, const ValueUse& use) const {
  const SqlTableName& table = name;
  if (view_ == nullptr || std::ranges::find(tables_, table) == tables_.end()) Throw(kTableUnavailable, token->text);
  if (!use.perRow) ThrowRowColumnError(kBadCondition, token->text, token);
  const DavStoreTab* rows = view_->TableOrNull(name.table);
  if (rows == nullptr || !rows->HasName(name.field, DavTable::Names::kAliases)) Throw(kFieldUnavailable, token->text);
  return ValueOf(rows->FieldByName(name.field), token);
}

std::string DavSqlBase::ReadVariable(Cursor token) const {
  const std::string_view name = token[1].text;
  const auto variable = session().variables.find(ToUpper(name));
  if (variable == session().variables.end()) ThrowRowColumnError(kBadObjectName, "@" + std::string(name), token);
  return variable->second;
}

std::optional<std::string> DavSqlBase::IsNextval(std::string_view text) {
  const size_t point = text.find('.');
  if (point == kNpos || !EqualsNoCase(text.substr(point + 1), "nextval")) return std::nullopt;
  return std::string(text.substr(0, point));
}

std::string DavSqlBase::NextSequenceValue(const std::string& sequence, Cursor token) const {
  int32_t value = 0;
  const ResultCode result = ServerFunctions().pfGetNextId(databases().GetHandle(), sequence.c_str(), &value);
  if (result != kOk) ThrowRowColumnError(result, sequence, token);
  return LongToString(value);
}

DavView* DavSqlBase::ResolveViewReference(std::string_view text) const {
  const size_t point = text.find('.');
  if (point == kNpos) return nullptr;
  const auto loop = session().loopViews.find(ToUpper(text.substr(0, point)));
  return loop == session().loopViews.end() ? nullptr : loop->second.get();
}

}  // namespace keldb

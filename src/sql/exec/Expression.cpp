#include "sql/exec/Expression.h"

#include <algorithm>
#include <utility>

#include "sql/exec/SqlError.h"

namespace keldb {
namespace {

// Operators and open parentheses that wait for their right side.
using ExprStack = std::vector<ExpressionItem>;

// Moves operators of at least this priority to the output, down to the nearest open parenthesis.
void Unstack(ExprStack& stack, int priority, Expression& output) {
  while (!stack.empty() && stack.back().op != nullptr && stack.back().op->priority >= priority) {
    output.push_back(stack.back());
    stack.pop_back();
  }
}

// The last token of the operand that begins at `token`. A variable has its name behind it, and a function without
// parameters may have parentheses, whose content is ignored.
Cursor LastOfOperand(Cursor token, Cursor end) {
  if (token->Is("@")) {
    if (token + 1 == end) ThrowRowColumnError(kBadObjectName, token->text, token);
    return token + 1;
  }
  if (token->kind != TokenKind::kFunction || token->text.ends_with(')') || !token[1].Is("(")) return token;
  const Cursor close = std::find_if(token, end, [](const DavSqlToken& each) { return each.Is(")"); });
  return close == end ? token : close;
}

void CheckOperandCounts(const Expression& expression, Cursor end) {
  size_t values = 0;
  for (const ExpressionItem& item : expression) {
    const size_t taken = item.op == nullptr ? 0 : item.op->operands;
    if (values < taken) ThrowRowColumnError(kBadStatementEnd, "Missing operandus for operation!", item.token);
    values = values - taken + 1;
  }
  if (values == 0) ThrowRowColumnError(kBadStatementEnd, "Missing operandus for evaluation!", end);
  if (values > 1) ThrowRowColumnError(kBadStatementEnd, "Missing operator for evaluation!", end);
}

}  // namespace

const SqlOperatorEntry* OperatorOf(const DavSqlToken& token) {
  return token.kind == TokenKind::kOperator ? FindSqlOperator(token.text) : nullptr;
}

Expression ParseExpression(Cursor first, Cursor end) {
  Expression output;
  ExprStack stack;
  for (Cursor token = first; token != end; ++token) {
    const SqlOperatorEntry* op = OperatorOf(*token);
    if (op != nullptr && op->op != SqlOperator::kVariable) {
      const bool nothingOnLeft = token == first || token[-1].Is("(") || token[-1].kind == TokenKind::kOperator;
      if (op->op == SqlOperator::kSubtract && nothingOnLeft) op = &kUnaryMinus;
      if (op->operands == 2) Unstack(stack, op->priority, output);
      stack.push_back({token, op});
    } else if (token->Is("(")) {
      stack.push_back({token});
    } else if (token->Is(")")) {
      Unstack(stack, 0, output);
      if (stack.empty()) ThrowRowColumnError(kBadStatementEnd, "Missing open parentheses", token);
      stack.pop_back();
    } else {
      output.push_back({token});
      token = LastOfOperand(token, end);
    }
  }
  Unstack(stack, 0, output);
  if (!stack.empty()) ThrowRowColumnError(kBadStatementEnd, "Missing close parentheses", end);
  CheckOperandCounts(output, end);
  return output;
}

}  // namespace keldb

#pragma once

#include <vector>

#include "sql/parser/DavSqlToken.h"
#include "sql/parser/Vocabulary.h"

namespace keldb {

// One step of an evaluation: an operator or, without one, an operand. A variable's token is its "@".
struct ExpressionItem {
  Cursor token;
  const SqlOperatorEntry* op = nullptr;
};

// Items in postfix order, which leave exactly one value. They point into their statement.
using Expression = std::vector<ExpressionItem>;

// The operator that the token is; null for any other token.
const SqlOperatorEntry* OperatorOf(const DavSqlToken& token);

// Parses the tokens from `first` up to `end`, which is a token too. Operators of equal priority group from the left.
// Raises kBadStatementEnd for unbalanced parentheses and for a missing operand or operator.
Expression ParseExpression(Cursor first, Cursor end);

}  // namespace keldb

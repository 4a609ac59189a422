#pragma once

// The fixed words and signs of the dialect. Every look-up takes upper-case text.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace keldb {

enum class SqlFunction : uint8_t {
  kNew,
  kCurrentUser,
  kCurrentUserId,
  kEncode,
  kIsFound,
  kLower,
  kIsNotFound,
  kRowCount,
  kSubstr,
  kSysdate,
  kToChar,
  kToDate,
  kUpper,
};

struct SqlFunctionEntry {
  std::string_view name;
  SqlFunction function;
  size_t parameters;
};

enum class SqlOperator : uint8_t {
  kVariable,
  kConcatenate,
  kNegate,  // Has no sign of its own: it is a "-" with nothing on its left.
  kMultiply,
  kDivide,
  kRemainder,
  kAdd,
  kSubtract,
  kEqual,
  kNotEqual,
  kLess,
  kLessOrEqual,
  kGreater,
  kGreaterOrEqual,
  kNot,
  kAnd,
  kOr,
  kXor,
};

struct SqlOperatorEntry {
  bool IsComparison() const { return op >= SqlOperator::kEqual && op <= SqlOperator::kGreaterOrEqual; }
  bool IsLogical() const { return op >= SqlOperator::kNot; }

  std::string_view name;
  SqlOperator op;
  size_t operands;
  int priority;  // Higher binds tighter.
};

inline constexpr SqlOperatorEntry kUnaryMinus = {"-", SqlOperator::kNegate, 1, 7};

bool IsSqlKeyword(std::string_view word);

// Null when there is none of that name.
const SqlFunctionEntry* FindSqlFunction(std::string_view name);
const SqlOperatorEntry* FindSqlOperator(std::string_view name);

constexpr bool IsSqlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr bool IsSqlPunctuation(char c) { return c == ',' || c == ';' || c == '(' || c == ')' || c == '"'; }

// Whether the character ends a word. The point does not, so a qualified name is one word.
bool IsSqlDelimiter(char c);

}  // namespace keldb

#pragma once

// The fixed words and signs of the dialect. Every look-up takes upper-case text.

#include <array>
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

// The keyword as the vocabulary holds it, which lives as long as the program; empty when the word is none.
std::string_view FindSqlKeyword(std::string_view word);

// Null when there is none of that name.
const SqlFunctionEntry* FindSqlFunction(std::string_view name);
const SqlOperatorEntry* FindSqlOperator(std::string_view name);

constexpr bool IsSqlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr bool IsSqlPunctuation(char c) { return c == ',' || c == ';' || c == '(' || c == ')' || c == '"'; }

inline constexpr std::array<bool, 256> kSqlDelimiters = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view("/* \t\r\n,;()\"'=<@>+-%|:")) table[static_cast<uint8_t>(c)] = true;
  return table;
}();

// Whether the character ends a word. The point does not, so a qualified name is one word. Asked of every character of
// every word, so it is a look in a table the compiler can see.
constexpr bool IsSqlDelimiter(char c) { return kSqlDelimiters[static_cast<uint8_t>(c)]; }

}  // namespace keldb

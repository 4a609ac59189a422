/*
 * Finds a word among the dialect's keywords, functions and operators, held in constant tables.
 * Each look-up first indexes a 256-entry table, computed at compile time, by the word's first
 * byte, which rejects the word or narrows the search before any comparison. Functions and
 * operators share one template, while keywords search only a slice of their sorted table.
 * Comparison is exact, so a lower-case word is never found.
 */
#include "sql/parser/Vocabulary.h"

#include <algorithm>
#include <array>

namespace keldb {
namespace {

// clang-format off
constexpr auto kKeywords = std::to_array<std::string_view>({
    "ALTER", "ARCHIVE", "AS", "BEGIN", "BETWEEN", "BY", "CACHE", "COLLATE", "COMMIT", "CONNECT", "CREATE", "CURSOR",
    "CYCLE", "DATABASE", "DBPATH", "DECLARE", "DELETE", "DESC", "DESCRIBE", "DISCONNECT", "DROP", "ELSE", "ELSIF",
    "END", "EXEC", "EXECUTE", "FALSE", "FETCH", "FIRST", "FOR", "FROM", "GRANT", "IF", "IN", "INCREMENT_BY", "INSERT",
    "INTO", "JOB", "JOIN", "LAST", "LIKE", "LOGLEVEL", "LOOP", "MAXVALUE", "MINVALUE", "MOVE", "NETLOCK", "NEXT",
    "NLS_TERRITORY", "NOCACHE", "NOCYCLE", "NOMAXVALUE", "NOMINVALUE", "NULL", "ON", "ORDER", "PRINT", "PRIOR",
    "REVOKE", "RIGHT", "ROLLBACK", "SELECT", "SEQUENCE", "SESSION", "SET", "START", "SYSTEM", "TABLE", "TABLESPACE",
    "THEN", "TO", "TRIGGER", "TRUE", "TRUNCATE", "UPDATE", "VALUES", "WHERE", "WHILE", "WITH",
});
// clang-format on
static_assert(std::ranges::is_sorted(kKeywords));

constexpr auto kFunctions = std::to_array<SqlFunctionEntry>({
    {":NEW", SqlFunction::kNew, 0},
    {"CURRENT_USER", SqlFunction::kCurrentUser, 0},
    {"CURRENT_USER_ID", SqlFunction::kCurrentUserId, 0},
    {"ENCODE", SqlFunction::kEncode, 1},
    {"FOUND", SqlFunction::kIsFound, 0},
    {"LOWER", SqlFunction::kLower, 1},
    {"NOTFOUND", SqlFunction::kIsNotFound, 0},
    {"ROWCOUNT", SqlFunction::kRowCount, 0},
    {"SUBSTR", SqlFunction::kSubstr, 3},
    {"SYSDATE", SqlFunction::kSysdate, 0},
    {"TO_CHAR", SqlFunction::kToChar, 2},
    {"TO_DATE", SqlFunction::kToDate, 2},
    {"UPPER", SqlFunction::kUpper, 1},
});

// Whole names are compared, so the order of the rows carries no meaning and "<" cannot hide "<=".
// Priority 7 is left to kUnaryMinus, which is not in this table: the "-" found here is the one
// with two operands.
constexpr auto kOperators = std::to_array<SqlOperatorEntry>({
    {"@", SqlOperator::kVariable, 1, 8},
    {"||", SqlOperator::kConcatenate, 2, 8},
    {"*", SqlOperator::kMultiply, 2, 6},
    {"/", SqlOperator::kDivide, 2, 6},
    {"%", SqlOperator::kRemainder, 2, 6},
    {"+", SqlOperator::kAdd, 2, 5},
    {"-", SqlOperator::kSubtract, 2, 5},
    {"=", SqlOperator::kEqual, 2, 4},
    {"<>", SqlOperator::kNotEqual, 2, 4},
    {"<", SqlOperator::kLess, 2, 4},
    {"<=", SqlOperator::kLessOrEqual, 2, 4},
    {">", SqlOperator::kGreater, 2, 4},
    {">=", SqlOperator::kGreaterOrEqual, 2, 4},
    {"NOT", SqlOperator::kNot, 1, 3},
    {"AND", SqlOperator::kAnd, 2, 2},
    {"OR", SqlOperator::kOr, 2, 1},
    {"XOR", SqlOperator::kXor, 2, 0},
});

// Every word of every statement is looked for here, most of them in vain. The words are short, and a look is decided
// mostly by the length and the first character, so the characters are compared here rather than by a call.
constexpr bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t index = 0; index < a.size(); ++index) {
    if (a[index] != b[index]) return false;
  }
  return true;
}

template <class Entry, size_t kSize>
constexpr std::array<bool, 256> InitialsOf(const std::array<Entry, kSize>& table) {
  std::array<bool, 256> initials{};
  // The cast keeps a byte of 0x80 or above from becoming a negative index where char is signed.
  for (const Entry& entry : table) initials[static_cast<uint8_t>(entry.name.front())] = true;
  return initials;
}

constexpr std::array<bool, 256> kFunctionInitials = InitialsOf(kFunctions);
constexpr std::array<bool, 256> kOperatorInitials = InitialsOf(kOperators);

// Most names fail already on their first character.
template <class Entry, size_t kSize>
const Entry* FindByName(const std::array<Entry, kSize>& table, const std::array<bool, 256>& initials,
                        std::string_view name) {
  // front() needs the emptiness check before it. The initial only filters: "SET" passes for
  // functions because of "SUBSTR", then matches no entry and gives null.
  if (name.empty() || !initials[static_cast<uint8_t>(name.front())]) return nullptr;
  const auto entry = std::ranges::find_if(table, [name](const Entry& each) { return SameWord(each.name, name); });
  return entry == table.end() ? nullptr : &*entry;
}

// The search goes straight to the keywords of the word's first letter, which lie together in the sorted table.
struct KeywordRange {
  // Half-open positions in kKeywords; equal ones, as by default, mean that no keyword has this
  // initial.
  uint8_t first = 0;
  uint8_t end = 0;
};

constexpr std::array<KeywordRange, 256> kKeywordsByInitial = [] {
  // An end may equal the table's size, so the size itself must fit in a byte.
  static_assert(kKeywords.size() <= UINT8_MAX);
  std::array<KeywordRange, 256> ranges{};
  // Walking backwards, the first keyword met for an initial is its last one and fixes end, and
  // each later one lowers first. For B, "BY" at 5 sets end to 6, and "BEGIN" at 3 leaves first at
  // 3. As index + 1 is at least 1, an end of 0 means not yet met.
  for (size_t index = kKeywords.size(); index-- > 0;) {
    KeywordRange& range = ranges[static_cast<uint8_t>(kKeywords[index].front())];
    if (range.end == 0) range.end = static_cast<uint8_t>(index + 1);
    range.first = static_cast<uint8_t>(index);
  }
  return ranges;
}();

}  // namespace

std::string_view FindSqlKeyword(std::string_view word) {
  if (word.empty()) return {};
  // An initial without keywords, such as X, gives the range 0 to 0, so the search ends at once
  // with an empty result.
  const KeywordRange range = kKeywordsByInitial[static_cast<uint8_t>(word.front())];
  const auto first = kKeywords.begin() + range.first;
  const auto end = kKeywords.begin() + range.end;
  const auto found = std::find_if(first, end, [word](std::string_view keyword) { return SameWord(keyword, word); });
  return found == end ? std::string_view() : *found;
}

const SqlFunctionEntry* FindSqlFunction(std::string_view name) {
  return FindByName(kFunctions, kFunctionInitials, name);
}

const SqlOperatorEntry* FindSqlOperator(std::string_view name) {
  return FindByName(kOperators, kOperatorInitials, name);
}

}  // namespace keldb

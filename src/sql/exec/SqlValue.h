#pragma once

// Values and the operators on them. Every value is a text; it is a number when all of it reads as one, with '.' as the
// decimal point in every locale. Errors are SqlErrors.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dictionary/Entries.h"
#include "sql/parser/DavSqlToken.h"
#include "sql/parser/Vocabulary.h"

namespace keldb {

class DavFld;

struct SqlValue {
  enum class Kind : uint8_t {
    kText,
    kNumber,     // Written or computed as one, so never a character in hexadecimal.
    kCharacter,  // From a one-byte field.
    kKeyword,    // Only TRUE and FALSE can be operands.
    kOther,      // Can never be an operand.
  };

  std::string text;
  Kind kind = Kind::kText;
  Cursor token = nullptr;  // Where errors about the value are reported.
};

inline constexpr std::string_view kSqlTrue = "TRUE";
inline constexpr std::string_view kSqlFalse = "FALSE";

inline std::string TruthText(bool truth) { return std::string(truth ? kSqlTrue : kSqlFalse); }

// The integer at the start of the text, or 0.
int32_t StringToInt(std::string_view text);

// The field's value as SQL writes it.
std::string SqlTextOf(const DavFld& field);
// Turns the table library's text of a value of that type into the one that SQL writes.
void ShapeSqlText(FieldType type, std::string& text);

// Both raise for a value that cannot be an operand. Only the exact text "TRUE" is true; ToValue answers the number, if
// the value is one.
bool ToBoolean(const SqlValue& value);
std::optional<double> ToValue(const SqlValue& value);

// -1, 0 or 1. Two numbers compare as numbers, anything else by the locale's collation. Beside a single character, "41"
// and "0x41" stand for that byte.
int CompareValues(const SqlValue& a, const SqlValue& b);

// `token` is the operator's.
SqlValue ApplyOperator(SqlOperator op, const SqlValue& operand, Cursor token);
SqlValue ApplyOperator(SqlOperator op, const SqlValue& left, const SqlValue& right, Cursor token);

}  // namespace keldb

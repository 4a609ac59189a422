/*
 * Evaluates SQL operators on values that are held as text. ApplyOperator checks its operands, then
 * goes through ToBoolean, CompareValues or Calculate, and the result is again a text that carries
 * the operator's token. Numbers are recognised afresh from the text at each use, so a value's kind
 * matters only for whether it may be an operand and whether it may stand for a byte in
 * hexadecimal.
 */
#include "sql/exec/SqlValue.h"

#include <algorithm>

#include "platform/Locale.h"
#include "sql/exec/SqlError.h"
#include "tablelib/DavFld.h"
#include "tablelib/DbDesc.h"
#include "utils/text/Numbers.h"

namespace keldb {
namespace {

using Kind = SqlValue::Kind;

// The kind is checked before the text is used, so a keyword such as NULL raises instead of being
// compared as a word.
void RequireOperand(const SqlValue& value) {
  constexpr std::string_view kText = "Can not evaluate value!";
  if (value.kind == Kind::kOther) ThrowRowColumnError(kBadConditionValue, kText, value.token);
  if (value.kind == Kind::kKeyword && value.text != kSqlTrue && value.text != kSqlFalse) {
    ThrowRowColumnError(kBadKeyword, kText, value.token);
  }
}

bool IsHexByte(std::string_view text) {
  // "0x41" is cut to "41". A bare "0x" keeps its two characters and fails below, as "x" is no
  // hexadecimal digit.
  if (text.size() == 4 && StartsWithNoCase(text, "0x")) text.remove_prefix(2);
  return text.size() == 2 && std::ranges::all_of(text, [](char c) {
           return platform::ClassicLocale().Is(platform::CharClass::kXdigit, c);
         });
}

// The text by which `value` is compared with `other`. The zero byte is the empty text, as it is in a field.
std::string ComparedText(const SqlValue& value, const SqlValue& other) {
  // Any one-character text on the other side will do, not only one from a field: "41" equals "A".
  // Beside "5" it never gets here, since both sides are numbers and CompareValues has already
  // decided.
  const bool otherIsCharacter = other.kind == Kind::kCharacter || other.text.size() == 1;
  if (!otherIsCharacter || value.kind != Kind::kText || !IsHexByte(value.text)) return value.text;
  const char byte = DbDesc::ParseCharValue(value.text);
  return std::string(byte == '\0' ? 0 : 1, byte);
}

// The result is a plain text and no keyword, yet it can be an operand again because ToBoolean
// looks only at the text.
SqlValue Truth(bool truth, Cursor token) { return {TruthText(truth), Kind::kText, token}; }

// Adding zero turns a negative zero, which would be written with its sign, into the plain one.
SqlValue Number(double number, Cursor token) { return {ToString(number + 0.0), Kind::kNumber, token}; }

SqlValue Calculate(SqlOperator op, const SqlValue& left, const SqlValue& right, Cursor token) {
  const std::optional<double> a = ToValue(left);
  const std::optional<double> b = ToValue(right);
  if (!a || !b) {
    const bool additive = op == SqlOperator::kAdd || op == SqlOperator::kSubtract;
    ThrowRowColumnError(kBadConditionValue, additive ? "Can not add not a number!" : "Can not subtract not a number!",
                        token);
  }
  if (op == SqlOperator::kAdd) return Number(*a + *b, token);
  if (op == SqlOperator::kSubtract) return Number(*a - *b, token);
  if (op == SqlOperator::kMultiply) return Number(*a * *b, token);
  if (op == SqlOperator::kDivide && *b != 0) return Number(*a / *b, token);

  // In 64 bits, so that the remainder of a date and time is right. Every number divides by -1, and asking the
  // processor about the smallest one would trap.
  const int64_t divisor = StringToInt64(right.text);
  // A division gets this far only when its divisor is zero. A remainder is judged by the integer
  // read from its divisor. Its sign follows the left side: -7 and 3 give -1.
  if (op == SqlOperator::kDivide || divisor == 0) ThrowRowColumnError(kBadConditionValue, "Division by zero!", token);
  return {Int64ToString(divisor == -1 ? 0 : StringToInt64(left.text) % divisor), Kind::kNumber, token};
}

}  // namespace

int32_t StringToInt(std::string_view text) { return StringToLong(text); }

std::string SqlTextOf(const DavFld& field) {
  std::string text = field.AsString();
  ShapeSqlText(field.GetFieldDesc().type, text);
  return text;
}

void ShapeSqlText(FieldType type, std::string& text) {
  // Only for these types, since a comma in any other text belongs to the value. "1,5" becomes
  // "1.5", which ToValue can read.
  if (type == FieldType::kDouble || type == FieldType::kFloat) std::ranges::replace(text, ',', '.');
  // A cleared field is empty, also one that holds a single raw byte.
  if (text.size() == 1 && text.front() == '\0') text.clear();
}

bool ToBoolean(const SqlValue& value) {
  RequireOperand(value);
  return value.text == kSqlTrue;
}

std::optional<double> ToValue(const SqlValue& value) {
  RequireOperand(value);
  uint16_t consumed = 0;
  const double number = StrToDoubleExSep(value.text, consumed, ".");
  // The whole text must have been read, so "12abc" is no number. The test for zero catches the
  // empty text, where both counts are equal.
  if (consumed == 0 || consumed != value.text.size()) return std::nullopt;
  return number;
}

int CompareValues(const SqlValue& a, const SqlValue& b) {
  const std::optional<double> x = ToValue(a);
  const std::optional<double> y = ToValue(b);
  if (x && y) return (*x > *y) - (*x < *y);
  // Each side is prepared with regard to the other, hence the swapped arguments.
  const int order = platform::CurrentLocale().Collate(ComparedText(a, b), ComparedText(b, a));
  return (order > 0) - (order < 0);
}

SqlValue ApplyOperator(SqlOperator op, const SqlValue& operand, Cursor token) {
  // Any operator other than NOT is taken as the minus sign.
  if (op == SqlOperator::kNot) return Truth(!ToBoolean(operand), token);
  const std::optional<double> number = ToValue(operand);
  if (!number) ThrowRowColumnError(kBadConditionValue, "Can not negate not a number!", token);
  return Number(-*number, token);
}

SqlValue ApplyOperator(SqlOperator op, const SqlValue& left, const SqlValue& right, Cursor token) {
  // Both sides are checked before the switch, so a bad right operand raises even where the left
  // one already settles an AND or OR.
  RequireOperand(left);
  RequireOperand(right);
  switch (op) {
    case SqlOperator::kAnd:
      return Truth(ToBoolean(left) && ToBoolean(right), token);
    case SqlOperator::kOr:
      return Truth(ToBoolean(left) || ToBoolean(right), token);
    case SqlOperator::kXor:
      // One side must be exactly TRUE and the other exactly FALSE; TRUE beside any other text
      // gives FALSE.
      return Truth((ToBoolean(left) && right.text == kSqlFalse) || (left.text == kSqlFalse && ToBoolean(right)), token);
    case SqlOperator::kEqual:
      return Truth(CompareValues(left, right) == 0, token);
    case SqlOperator::kNotEqual:
      return Truth(CompareValues(left, right) != 0, token);
    case SqlOperator::kLess:
      return Truth(CompareValues(left, right) < 0, token);
    case SqlOperator::kLessOrEqual:
      return Truth(CompareValues(left, right) <= 0, token);
    case SqlOperator::kGreater:
      return Truth(CompareValues(left, right) > 0, token);
    case SqlOperator::kGreaterOrEqual:
      return Truth(CompareValues(left, right) >= 0, token);
    case SqlOperator::kConcatenate:
      // Joined numbers become a text, so 4 and 1 give a "41" that can stand for a byte.
      return {left.text + right.text, Kind::kText, token};
    case SqlOperator::kAdd:
    case SqlOperator::kSubtract:
    case SqlOperator::kMultiply:
    case SqlOperator::kDivide:
    case SqlOperator::kRemainder:
      return Calculate(op, left, right, token);
    default:
      ThrowRowColumnError(kBadStatementEnd, "Unknow operator!", token);
  }
}

}  // namespace keldb

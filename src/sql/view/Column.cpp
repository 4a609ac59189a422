/*
 * Turns a field of a record into a value, a text or a double, and back, and orders such values.
 * Parse, Read and Convert make values from a literal, from a record of this column or from another
 * column's record. Holds tells whether a value can be stored unchanged, which Store relies on. The
 * field's order, set on construction, decides between text and number throughout.
 */
#include "sql/view/Column.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "dictionary/KelCountryTable.h"
#include "tablelib/DbDesc.h"
#include "utils/container/Bytes.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Numbers.h"

namespace keldb {
namespace {

// Only a text is worth asking the server for its character table.
FieldOrder OrderOf(const DbDesc& description, int32_t field) {
  static const KelCountryTable kNoTable;
  const bool isText = description.FieldDesc(field).isText();
  return {description.dictionary(), field, isText ? description.GetServerCountryTable() : kNoTable};
}

template <typename Signed>
bool IsInteger(double number, bool isUnsigned) {
  using Limits = std::numeric_limits<Signed>;
  const double lowest = isUnsigned ? 0 : Limits::min();
  // For int8_t this gives -128 + 255 = 127, or 0 + 255 = 255 when unsigned. NaN fails the
  // comparisons below, so it counts as no integer.
  const double highest = lowest + std::numeric_limits<std::make_unsigned_t<Signed>>::max();
  return number >= lowest && number <= highest && number == std::trunc(number);
}

double NearestFloat(double number) {
  // Beyond the range of float the cast would be undefined, so such a number stays as it is.
  if (std::abs(number) > static_cast<double>(std::numeric_limits<float>::max())) return number;
  return static_cast<double>(static_cast<float>(number));
}

}  // namespace

// fieldNumber_ is declared before order_ and so is set first; OrderOf depends on that.
Column::Column(const DbDesc& description, std::string_view table, std::string_view field)
    : fieldNumber_(description.FieldNumberOrThrow(table, field)), order_(OrderOf(description, fieldNumber_)) {
  if (!order_.entry().hasValue()) Throw(kBadFieldOperation, table, field);
}

// Makes the code independent of whether plain char is signed: byte 0xE4 is 228 in an unsigned
// field and -28 in a signed one.
double Column::CodeOf(char c) const {
  if (order_.entry().isUnsigned()) return static_cast<uint8_t>(c);
  return static_cast<int8_t>(c);
}

Column::Value Column::Parse(std::string_view text) const {
  if (order_.isString()) return std::string(text);
  if (isCharacter()) return CodeOf(DbDesc::ParseCharValue(text));
  // A float field that was given 0.1 holds the float nearest to that, and must be found by it.
  const double number = StrToDoubleSep(text, ".");
  return order_.entry().type == FieldType::kFloat ? NearestFloat(number) : number;
}

Column::Value Column::Read(const uint8_t* record) const {
  if (order_.isString()) return std::string(order_.TextIn(record));
  return order_.NumberIn(record);
}

Column::Value Column::Convert(const Column& other, const uint8_t* otherRecord) const {
  const bool fromNumber = other.order_.entry().type != FieldType::kChar;
  // Between two fields that are not kChar the number passes unrounded, so 0.1 from a double field
  // stays that here, and Holds refuses it for a float field.
  if (fromNumber && order_.entry().type != FieldType::kChar) return other.Read(otherRecord);

  const std::string text =
      fromNumber ? ToString(other.order_.NumberIn(otherRecord)) : std::string(other.order_.TextIn(otherRecord));
  // No character equals a longer text, and stored data is never read as hexadecimal.
  if (isCharacter() && text.size() > 1) return std::numeric_limits<double>::quiet_NaN();
  return Parse(text);
}

bool Column::Holds(const Value& value) const {
  if (order_.isString()) {
    const auto& text = std::get<std::string>(value);
    // Store fills the rest of the field with zero bytes, so a text with a zero byte of its own
    // could not be told from a shorter one.
    return text.size() <= order_.size() && text.find('\0') == std::string::npos;
  }
  const double number = std::get<double>(value);
  const bool isUnsigned = order_.entry().isUnsigned();
  switch (order_.entry().type) {
    case FieldType::kChar:
      return IsInteger<int8_t>(number, isUnsigned);
    case FieldType::kShort:
      return IsInteger<int16_t>(number, isUnsigned);
    case FieldType::kAddress:
      return IsInteger<int32_t>(number, true);
    case FieldType::kFloat:
      // NaN and the infinities fail the first comparison. Then 0.5 passes because it survives
      // rounding to float, and 0.1 does not.
      return std::abs(number) <= static_cast<double>(std::numeric_limits<float>::max()) &&
             NearestFloat(number) == number;
    case FieldType::kDouble:
      return !std::isnan(number);
    default:
      return IsInteger<int32_t>(number, isUnsigned);
  }
}

void Column::Store(const Value& value, uint8_t* record) const {
  uint8_t* place = record + order_.offset();
  if (order_.isString()) {
    // Clears what a longer former text left behind: "ab" over "wxyz" becomes a, b and two zero
    // bytes.
    std::memset(place, 0, order_.size());
    std::get<std::string>(value).copy(reinterpret_cast<char*>(place), order_.size());
    return;
  }
  const double number = std::get<double>(value);
  switch (order_.entry().type) {
    case FieldType::kFloat:
      return StoreUnaligned<float>(place, static_cast<float>(number));
    case FieldType::kDouble:
      return StoreUnaligned<double>(place, number);
    case FieldType::kChar:
      // The step through int64_t keeps negative numbers defined: -1 becomes 255 here, while
      // casting -1.0 straight to an unsigned type is undefined.
      return StoreUnaligned<uint8_t>(place, static_cast<uint8_t>(static_cast<int64_t>(number)));
    case FieldType::kShort:
      return StoreUnaligned<uint16_t>(place, static_cast<uint16_t>(static_cast<int64_t>(number)));
    default:
      return StoreUnaligned<uint32_t>(place, static_cast<uint32_t>(static_cast<int64_t>(number)));
  }
}

// Both values must be of this column's kind, since std::get throws std::bad_variant_access on the
// other alternative.
Order Column::Compare(const Value& a, const Value& b) const {
  if (order_.isString()) return order_.CompareTexts(std::get<std::string>(a), std::get<std::string>(b));
  return FieldOrder::CompareNumbers(std::get<double>(a), std::get<double>(b));
}

Order Column::Compare(const uint8_t* record, const Value& value) const {
  if (order_.isString()) return order_.CompareTexts(order_.TextIn(record), std::get<std::string>(value));
  return FieldOrder::CompareNumbers(order_.NumberIn(record), std::get<double>(value));
}

}  // namespace keldb

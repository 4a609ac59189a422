// The text form of field values, in which they cross the table library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dictionary/Entries.h"
#include "tablelib/TableTypes.h"

namespace keldb {

// 15 significant digits, with the current locale's decimal separator.
std::string DoubleToText(double value);

// The low 32 bits of the decimal number that starts the text, so that signed and unsigned values both read back.
int32_t TextToWord(std::string_view text);

// The integers that a field of `size` bytes holds, signed or not.
struct IntegerRange {
  int64_t lowest;
  int64_t highest;

  bool Holds(int64_t number) const { return number >= lowest && number <= highest; }
};
IntegerRange IntegerRangeOf(size_t size, bool isUnsigned);

// The size of one value of the type: 1 for characters, 0 for a type without a value.
size_t ValueSize(FieldType type);

// The text of a stored value; empty for a type without one. `value` holds at least ValueSize bytes.
std::string ValueToText(const FieldEntry& field, ByteView value);
// The same into `text`, whose room is used again, so that a caller who reads many values allocates for none but the
// longest.
void AssignValueText(const FieldEntry& field, ByteView value, std::string& text);

}  // namespace keldb

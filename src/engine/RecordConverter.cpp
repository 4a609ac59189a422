/*
 * Moves the values of a record image from one dictionary's layout to another's. The constructor
 * does the lookups once: it pairs fields by name and spells each out as a list of cells, one for
 * each value in the image. Convert then goes through the pairs for each image and takes cells with
 * the same index together. ConvertValue picks the rule from the two cell types, and each rule
 * answers whether the value fits. Several rules leave the output untouched for an empty value, so
 * they depend on an output image that starts as zeros.
 */
#include "engine/RecordConverter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <type_traits>

#include "utils/container/Bytes.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"
#include "utils/text/TextField.h"
#include "utils/text/VisibleText.h"

namespace keldb::engine {
namespace {

using Cell = RecordConverter::Cell;

bool IsChar(const Cell& cell) { return cell.field.type == FieldType::kChar; }
bool IsText(const Cell& cell) { return IsChar(cell) && !cell.field.isUnsigned() && cell.size > 1; }
bool IsRaw(const Cell& cell) { return IsChar(cell) && cell.field.isUnsigned() && cell.size > 1; }
bool IsZero(std::string_view bytes) { return bytes.find_first_not_of('\0') == kNpos; }

// A dimension of zero counts as 1, so an unset one does not wipe out the product. The result is
// between 1 and the field's length, which keeps the stride that CellsOf divides out at one byte or
// more.
uint32_t ElementCount(const FieldEntry& field) {
  uint32_t count = 1;
  for (const int16_t dimension : field.dimensions) count *= std::clamp<int16_t>(dimension, 1, field.length);
  return std::clamp<uint32_t>(count, 1, field.length);
}

// An array of texts has one value for each row.
uint32_t ValueSize(const FieldEntry& field) {
  if (field.type != FieldType::kChar) return ElementSize(field.type);
  // With length 30 and dimensions 3 and 10, the row is 10 and the field holds three texts. With
  // the single dimension 30 there is no row, and the whole field is one text. Unsigned chars are
  // not split, so the same 30 bytes are one raw value.
  const int16_t row = field.dimensions[2] > 0 ? field.dimensions[2] : field.dimensions[1];
  return row > 0 && field.length % row == 0 && !field.isUnsigned() ? row : field.length;
}

std::vector<Cell> CellsOf(const DbStruct& dictionary, int32_t number) {
  const RecordEntry& record = dictionary.GetRecordEntry(RecordTypeOfField(number));
  const FieldEntry& field = dictionary.GetFieldEntry(number);
  uint32_t repeats = 1;
  uint32_t stride = 0;
  // A field inside a group occurs once for each element of the group. A group of 24 bytes with 3
  // elements has a stride of 8, so its fields recur at 0, 8 and 16 bytes from their first place.
  for (const FieldEntry& group : dictionary.FieldsOf(RecordTypeOfField(number))) {
    if (group.type == FieldType::kGroup && field.position >= group.position &&
        field.position < group.position + group.length) {
      repeats = ElementCount(group);
      stride = group.length / repeats;
    }
  }

  std::vector<Cell> cells;
  const uint32_t size = ValueSize(field);
  for (uint32_t repeat = 0; repeat < repeats; ++repeat) {
    const uint32_t start = field.imageOffset(record) + repeat * stride;
    // Cells stay within the image: one that would cross the end of the field or of the image is
    // left out.
    const uint32_t end = std::min(start + field.length, record.imageSize());
    for (uint32_t offset = start; offset + size <= end; offset += size) cells.push_back({field, offset, size});
    if (cells.size() >= record.imageSize()) break;
  }
  return cells;
}

// Calls `visit` with a zero of the cell's type of number.
template <class Visit>
auto WithNumberType(const Cell& cell, Visit visit) {
  // Addresses are handled as unsigned 32-bit numbers, whatever the field's own sign. `visit` must
  // return the same type for every number type, since the return type is deduced from all the
  // branches.
  const bool isUnsigned = cell.field.isUnsigned() || cell.field.type == FieldType::kAddress;
  switch (cell.field.type) {
    case FieldType::kFloat:
      return visit(float{});
    case FieldType::kDouble:
      return visit(double{});
    case FieldType::kChar:
      return isUnsigned ? visit(uint8_t{}) : visit(int8_t{});
    case FieldType::kShort:
      return isUnsigned ? visit(uint16_t{}) : visit(int16_t{});
    default:
      return isUnsigned ? visit(uint32_t{}) : visit(int32_t{});
  }
}

// A double holds every value of every type of number exactly.
bool StoreNumber(double value, bool mayRound, const Cell& cell, char* out) {
  return WithNumberType(cell, [&]<class T>(T) {
    using Limits = std::numeric_limits<T>;
    // Infinities and NaN pass into a floating type as they are. For an integer they fail the range
    // test, which is written as a negation because each comparison with NaN is false.
    const bool special = !std::isfinite(value) && !Limits::is_integer;
    if (!special && !(value >= Limits::lowest() && value <= Limits::max())) return false;
    // Must come after the range test, as converting a double that is out of the type's range is
    // undefined. 2.5 becomes 2 in an integer and is refused even if rounding is allowed, while 0.1
    // from a double may be rounded to a float.
    const auto stored = static_cast<T>(value);
    StoreUnaligned<T>(out, stored);
    return special || stored == value || (mayRound && !Limits::is_integer);
  });
}

bool StoreText(std::string_view text, const Cell& cell, char* out) {
  if (cell.size > 1) return WriteTextField(out, cell.size, text);
  // An empty text copies nothing and fits, leaving the zero in place. A text of two characters
  // copies one and is refused.
  return text.copy(out, 1) == text.size();
}

bool NumberToText(const char* value, const Cell& from, const Cell& to, char* out) {
  // Without a precision, to_chars writes the shortest text that reads back as the same value, at
  // most 24 characters for a double. The overload for T matters: a float of 0.1 gives "0.1", not
  // the digits of its value as a double.
  char text[32];
  char* end = WithNumberType(
      from, [&]<class T>(T) { return std::to_chars(std::begin(text), std::end(text), LoadUnaligned<T>(value)).ptr; });
  return StoreText({text, end}, to, out);
}

bool TextToNumber(std::string_view field, const Cell& to, char* out) {
  const std::string text = TrimChar(field, ' ');
  if (text.empty()) return true;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must take up the whole text: "12" passes and "12a" does not. from_chars also reads
  // "inf" and "nan", which the test for a finite value turns away.
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value) &&
         StoreNumber(value, true, to, out);
}

bool ConvertValue(const char* value, const Cell& from, const Cell& to, char* out) {
  const std::string_view bytes(value, from.size);
  const bool sameType =
      from.field.type == to.field.type && from.size == to.size && from.field.isUnsigned() == to.field.isUnsigned();
  // copy returns how many bytes it moved, so substr is the tail that had no room. For 16 raw bytes
  // going into 8, the last 8 must be zeros. Between equal types there is no tail.
  if (sameType || IsRaw(from)) return IsZero(bytes.substr(bytes.copy(out, to.size)));
  if (IsChar(from) && IsChar(to)) {
    const std::string_view text = ReadTextField(value, from.size);
    return IsRaw(to) ? text.copy(out, to.size) == text.size() : StoreText(text, to, out);
  }
  if (IsText(from)) return TextToNumber(ReadTextField(value, from.size), to, out);
  if (IsText(to)) return NumberToText(value, from, to, out);
  // Only a double may lose digits. An int of 16777217 has no exact float and is refused.
  const double number = WithNumberType(from, [&]<class T>(T) { return static_cast<double>(LoadUnaligned<T>(value)); });
  return StoreNumber(number, from.field.type == FieldType::kDouble, to, out);
}

// As the schema names the type, with the length that bounds a text or raw bytes.
std::string TypeText(const Cell& cell) {
  if (IsText(cell)) return "a char of length " + std::to_string(cell.size);
  if (IsRaw(cell)) return "an unsigned char of length " + std::to_string(cell.size);
  const std::string sign = cell.field.isUnsigned() ? "an unsigned " : "a ";
  switch (cell.field.type) {
    case FieldType::kFloat:
      return "a float";
    case FieldType::kDouble:
      return "a double";
    case FieldType::kChar:
      return sign + "char";
    case FieldType::kShort:
      return sign + "short";
    case FieldType::kInt:
      return sign + "int";
    case FieldType::kAddress:
      return "an address";
    default:
      return sign + "long";
  }
}

}  // namespace

std::string RecordConverter::ValueText(const Cell& cell, const char* value) {
  // A stored text is anyone's, and the words go into the database's log and on to the administrator.
  if (IsText(cell)) return QuotedValue(ReadTextField(value, cell.size));
  if (IsRaw(cell)) {
    std::string hex = "0x";
    // The cast keeps a byte of 80 or more from being widened as a negative number, which would
    // print more than two digits.
    for (const char byte : std::string_view(value, cell.size)) hex += FormatStr("%02X", static_cast<uint8_t>(byte));
    return hex;
  }
  char text[32];
  char* end = WithNumberType(cell, [&]<class T>(T) {
    // A char is printed as its number, not as a character.
    using Printed = std::conditional_t<sizeof(T) == 1, int, T>;
    return std::to_chars(std::begin(text), std::end(text), static_cast<Printed>(LoadUnaligned<T>(value))).ptr;
  });
  return {text, end};
}

RecordConverter::RecordConverter(const DbStruct& from, int32_t fromType, const DbStruct& to, int32_t toType) {
  for (const std::string& name : from.GetRecordFieldNames(fromType, false)) {
    const int32_t target = to.FindFieldCode(to.GetRecordName(toType), name);
    // A field that the new type lacks is skipped here, so its values are dropped without a Misfit.
    if (target < 0 || !to.GetFieldEntry(target).hasValue()) continue;
    Pairing pairing = {name, CellsOf(from, from.FindFieldCode(from.GetRecordName(fromType), name)),
                       CellsOf(to, target)};
    // All cells of a field share its type and size, so the first speaks for the rest. Both lists
    // must have at least one.
    const Cell& source = pairing.from.front();
    const Cell& destination = pairing.to.front();
    if ((IsRaw(source) && !IsChar(destination)) || (IsRaw(destination) && !IsChar(source))) unconvertible_ = name;
    pairings_.push_back(std::move(pairing));
  }
}

std::optional<RecordConverter::Misfit> RecordConverter::Convert(const char* from, char* to) const {
  for (const Pairing& pairing : pairings_) {
    for (size_t i = 0; i < pairing.from.size(); ++i) {
      const Cell& source = pairing.from[i];
      const char* value = from + source.offset;
      // Source cells beyond the end of the new array must be all zeros: five shorts go into three
      // only if the last two are 0. For a text this covers all its bytes, also those after the
      // terminator. New cells beyond the old array are not visited.
      const bool fits = i < pairing.to.size() ? ConvertValue(value, source, pairing.to[i], to + pairing.to[i].offset)
                                              : IsZero({value, source.size});
      if (fits) continue;
      // An element that the new array has no room for is refused as its first cell would be.
      const Cell& target = i < pairing.to.size() ? pairing.to[i] : pairing.to.front();
      // The cells before this one have been written already, so `to` is only partly converted.
      return Misfit{pairing.name, ValueText(source, value), TypeText(target)};
    }
  }
  return std::nullopt;
}

}  // namespace keldb::engine

/*
 * Lays one table field out as CSV columns and converts between its bytes in a record and text. Of
 * computes the byte offset of each element once, and a column number is simply an index into those
 * offsets, so headings, written texts and stored values agree on their order. The form chosen by
 * FormOf selects the conversion in both directions. Storing answers nothing on success, or else a
 * phrase that tells what is wrong with the text.
 */
#include "host/command/CsvField.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <numeric>

#include "tablelib/DavFld.h"
#include "tablelib/DbDesc.h"
#include "tablelib/FieldText.h"
#include "utils/container/Bytes.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb::host {
namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";
constexpr size_t kHexDigitsPerByte = 2;

// Entries of zero or less count as unused and are left out: {3, 0, 0} becomes {3}.
std::vector<size_t> UsedDimensions(const int16_t (&dimensions)[3]) {
  std::vector<size_t> used;
  for (const int16_t dimension : dimensions) {
    if (dimension > 0) used.push_back(static_cast<size_t>(dimension));
  }
  return used;
}

// An empty list gives 1, so a field without dimensions counts as one element.
size_t Product(const std::vector<size_t>& numbers) {
  return std::accumulate(numbers.begin(), numbers.end(), size_t{1}, std::multiplies<>());
}

// The number of ASCII digits from `at` on.
size_t DigitsAt(std::string_view text, size_t at) {
  // Digits up to the end of the text give npos, which is cut to the size. `at` may equal the size,
  // which yields 0, but must not pass it.
  const size_t end = std::min(text.find_first_not_of("0123456789", at), text.size());
  return end - at;
}

// An optional sign, digits with an optional point among them or before them, and an optional exponent.
bool IsDecimal(std::string_view text) {
  size_t at = !text.empty() && (text.front() == '+' || text.front() == '-') ? 1 : 0;
  const size_t whole = DigitsAt(text, at);
  at += whole;
  size_t fraction = 0;
  if (at < text.size() && text[at] == '.') {
    fraction = DigitsAt(text, ++at);
    at += fraction;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
  if (whole + fraction == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    if (++at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const size_t exponent = DigitsAt(text, at);
    if (exponent == 0) return false;
    at += exponent;
  }
  return at == text.size();
}

// Without a precision, to_chars writes the shortest text that reads back as the same number, so an
// exported float or double loses nothing.
template <typename Number>
void AddNumber(Number number, std::vector<std::string>& texts) {
  // Room for the longest shortest form of a double, "-2.2250738585072014e-308", and more.
  std::array<char, 32> digits{};
  texts.emplace_back(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr);
}

template <typename Real>
std::optional<std::string> StoreRealOf(std::string_view text, uint8_t* element, const char* type) {
  // from_chars accepts a leading minus but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  Real number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // For a float, 1e39 ends here. The element is written only after both checks, so a refused
  // number stores nothing.
  if (error == std::errc::result_out_of_range) return FormatStr("is beyond the range of a %s", type);
  if (error != std::errc() || end != text.data() + text.size()) return "is not a number";
  StoreUnaligned<Real>(element, number);
  return std::nullopt;
}

}  // namespace

// Unsigned characters are raw bytes, shown in hexadecimal. Other characters are text that ends at
// a zero byte, except that an element of one byte has no room for that end and holds a bare
// character.
CsvField::Form CsvField::FormOf(const FieldEntry& entry, size_t size) {
  switch (entry.type) {
    case FieldType::kChar:
      if (entry.isUnsigned()) return Form::kBytes;
      return size == 1 ? Form::kCharacter : Form::kText;
    case FieldType::kAddress:
      return Form::kUnsigned;
    case FieldType::kFloat:
      return Form::kFloat;
    case FieldType::kDouble:
      return Form::kDouble;
    default:
      return entry.isUnsigned() ? Form::kUnsigned : Form::kSigned;
  }
}

// Answers nothing for a field that has no place in a record. Otherwise the product of the
// dimensions equals the number of offsets, which AddHeadings relies on when it turns a column into
// indexes.
std::optional<CsvField> CsvField::Of(const DavFld& field) {
  DbDesc* description = field.GetDbDesc();
  const FieldEntry& entry = field.GetFieldDesc();
  if (field.IsDetached() || description == nullptr || !entry.hasValue() || field.GetFieldNumber() < 0) {
    return std::nullopt;
  }
  std::vector<size_t> dimensions = UsedDimensions(entry.dimensions);
  const auto length = static_cast<size_t>(entry.length);
  size_t size = static_cast<size_t>(ElementSize(entry.type));
  // Of characters, the last dimension is the length of one text, or of one run of raw bytes.
  if (entry.type == FieldType::kChar) {
    // Dimensions {3, 20} with length 60 make three texts of 20 bytes and leave {3}. With {20}
    // alone the whole length is one text and no dimension remains.
    size = dimensions.size() > 1 ? dimensions.back() : length;
    if (!dimensions.empty()) dimensions.pop_back();
  }
  const size_t elements = size == 0 ? 0 : length / size;
  // Where the dimensions do not account for the length, the elements are numbered in one flat row.
  if (Product(dimensions) != elements) dimensions = {elements};

  CsvField shape(FormOf(entry, size), size);

  // A member of a group is repeated with it: the group's elements follow one another, each as long as its members.
  const int32_t recordType = RecordTypeOfField(field.GetFieldNumber());
  const RecordEntry record = description->RecordDesc(recordType);
  size_t repeats = 1;
  size_t stride = 0;
  if ((entry.flags & FieldEntry::kGroupMember) != 0) {
    const std::vector<FieldEntry> fields = description->RecordFieldsById(recordType, true);
    const auto before =
        fields.begin() + std::min<ptrdiff_t>(field.GetFieldNumber() % kFieldsPerRecord, std::ssize(fields));
    // Searching backwards from the field finds the nearest group entry before it, which is taken
    // as the group it belongs to.
    const auto group = std::find_if(std::make_reverse_iterator(before), fields.rend(),
                                    [](const FieldEntry& other) { return other.type == FieldType::kGroup; });
    if (group != fields.rend()) {
      std::vector<size_t> groups = UsedDimensions(group->dimensions);
      repeats = Product(groups);
      // A group of length 40 with dimension {4} has a stride of 10, so a member's copies lie 10
      // bytes apart.
      stride = static_cast<size_t>(group->length) / std::max<size_t>(repeats, 1);
      // The group's dimensions come first because its repeats form the outer loop below; the
      // indexes then read group first, element last.
      groups.insert(groups.end(), dimensions.begin(), dimensions.end());
      dimensions = std::move(groups);
    }
  }
  shape.dimensions_ = std::move(dimensions);

  const size_t start = entry.imageOffset(record);
  for (size_t repeat = 0; repeat < repeats; ++repeat) {
    for (size_t element = 0; element < elements; ++element) {
      const size_t offset = start + repeat * stride + element * size;
      // Checked here for every element, so that AddTexts and Store can use the offsets unchecked.
      // Both therefore need a record as long as the image.
      if (offset + size > record.imageSize()) Throw(kFieldUnavailable, field.GetQualifiedName());
      shape.offsets_.push_back(offset);
    }
  }
  return shape;
}

// A field with a single column keeps its plain name, even if it has a dimension.
void CsvField::AddHeadings(std::string_view name, std::vector<std::string>& headings) const {
  for (size_t column = 0; column < offsets_.size(); ++column) {
    std::string heading(name);
    if (offsets_.size() > 1) {
      std::string indexes;
      size_t rest = column;
      // The last dimension varies fastest, so indexes are found from the back and put in front.
      // With {2, 3}, column 4 gives 4 % 3 = 1, then 1 % 2 = 1: "[1][1]".
      for (auto dimension = dimensions_.rbegin(); dimension != dimensions_.rend(); ++dimension) {
        indexes.insert(0, FormatStr("[%zu]", rest % *dimension));
        rest /= *dimension;
      }
      heading += indexes;
    }
    headings.push_back(std::move(heading));
  }
}

void CsvField::AddTexts(ByteView record, std::vector<std::string>& texts) const {
  for (const size_t offset : offsets_) {
    const uint8_t* element = record.data() + offset;
    switch (form_) {
      case Form::kSigned:
        size_ == sizeof(int16_t) ? AddNumber(LoadUnaligned<int16_t>(element), texts)
                                 : AddNumber(LoadUnaligned<int32_t>(element), texts);
        break;
      case Form::kUnsigned:
        size_ == sizeof(uint16_t) ? AddNumber(LoadUnaligned<uint16_t>(element), texts)
                                  : AddNumber(LoadUnaligned<uint32_t>(element), texts);
        break;
      case Form::kFloat:
        AddNumber(LoadUnaligned<float>(element), texts);
        break;
      case Form::kDouble:
        AddNumber(LoadUnaligned<double>(element), texts);
        break;
      case Form::kText:
        // Bounded by the size, because a text that fills its element has no zero byte to stop at.
        texts.emplace_back(AsText(element, strnlen(reinterpret_cast<const char*>(element), size_)));
        break;
      case Form::kCharacter:
        // A zero byte becomes an empty value, which Store turns back into a zero byte.
        texts.emplace_back(AsText(element, *element == 0 ? 0 : 1));
        break;
      case Form::kBytes: {
        std::string& hex = texts.emplace_back();
        // The whole run is written, zero bytes included, high digit first: 0x3F gives "3F".
        for (const uint8_t byte : AsBytes(element, size_)) {
          hex += kHexDigits[byte >> 4];
          hex += kHexDigits[byte & 0x0F];
        }
        break;
      }
    }
  }
}

// The element is cleared before anything else. An empty text thus stores zero, a short text or
// byte run is padded with zeros, and a refused text leaves zeros rather than the former value. A
// column out of range raises std::out_of_range.
std::optional<std::string> CsvField::Store(size_t column, std::string_view text, std::span<uint8_t> record) const {
  uint8_t* element = record.data() + offsets_.at(column);
  std::fill_n(element, size_, 0);
  if (text.empty()) return std::nullopt;
  switch (form_) {
    case Form::kSigned:
    case Form::kUnsigned:
      return StoreInteger(text, element);
    case Form::kFloat:
    case Form::kDouble:
      return StoreReal(text, element);
    case Form::kText:
      if (text.find('\0') != std::string_view::npos) return "holds a zero byte, which would end the text";
      // One byte is kept for the closing zero: an element of 20 bytes takes at most 19 characters.
      if (text.size() >= size_) return FormatStr("is longer than the %zu characters that the field holds", size_ - 1);
      std::ranges::copy(text, element);
      return std::nullopt;
    case Form::kCharacter:
      if (text.size() != 1) return "is not one character";
      *element = static_cast<uint8_t>(text.front());
      return std::nullopt;
    case Form::kBytes:
      return StoreBytes(text, element);
  }
  return std::nullopt;
}

std::optional<std::string> CsvField::StoreInteger(std::string_view text, uint8_t* element) const {
  const IntegerRange range = IntegerRangeOf(size_, form_ == Form::kUnsigned);
  const bool negative = text.front() == '-';
  // The sign is taken off here because the magnitude is parsed as unsigned, which allows none.
  const std::string_view digits = text.substr(text.front() == '+' || negative ? 1 : 0);
  if (digits.empty() || DigitsAt(digits, 0) != digits.size()) return "is not a whole number";
  // Digits too many for 64 bits are beyond every field's range.
  uint64_t magnitude = 0;
  // The bound is one above the highest so that the lowest value gets through. With a highest of
  // 32767, a magnitude of 32768 passes, and Holds then tells -32768 from 32768.
  const bool fits = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude).ec == std::errc() &&
                    magnitude <= static_cast<uint64_t>(range.highest) + 1;
  const int64_t number = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (!fits || !range.Holds(number)) {
    return FormatStr("is beyond the field's range, %lld to %lld", static_cast<long long>(range.lowest),
                     static_cast<long long>(range.highest));
  }
  // The cast to unsigned keeps the two's complement bits, so one store serves both forms: -1 in
  // two bytes becomes 0xFFFF.
  if (size_ == sizeof(int16_t)) {
    StoreUnaligned<uint16_t>(element, static_cast<uint16_t>(number));
  } else {
    StoreUnaligned<uint32_t>(element, static_cast<uint32_t>(number));
  }
  return std::nullopt;
}

std::optional<std::string> CsvField::StoreReal(std::string_view text, uint8_t* element) const {
  // Needed before from_chars, which would also accept "inf" and "nan".
  if (!IsDecimal(text)) return "is not a number";
  return form_ == Form::kFloat ? StoreRealOf<float>(text, element, "float")
                               : StoreRealOf<double>(text, element, "double");
}

std::optional<std::string> CsvField::StoreBytes(std::string_view text, uint8_t* element) const {
  // Lower-case digits are accepted too, though AddTexts writes capitals.
  const auto isHex = [](char c) { return kHexDigits.find(ToUpperAscii(c)) != std::string_view::npos; };
  if (text.size() % kHexDigitsPerByte != 0 || text.size() > kHexDigitsPerByte * size_ ||
      !std::ranges::all_of(text, isHex)) {
    return FormatStr("is not %zu byte%s or fewer, in two hexadecimal digits each", size_, size_ == 1 ? "" : "s");
  }
  for (size_t at = 0; at < text.size(); at += kHexDigitsPerByte) {
    // The result needs no check, since each character was found to be a hexadecimal digit. In a
    // field of four bytes, "0AFF" stores 0A FF and leaves the last two zero from Store.
    std::from_chars(text.data() + at, text.data() + at + kHexDigitsPerByte, *element++, 16);
  }
  return std::nullopt;
}

}  // namespace keldb::host

#include "tablelib/FieldText.h"

#include <array>
#include <charconv>
#include <limits>

#include "utils/container/Bytes.h"
#include "utils/text/Numbers.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

template <typename Integer>
void AssignInteger(Integer number, std::string& text) {
  // Room for the digits of the widest value and its sign.
  std::array<char, std::numeric_limits<uint64_t>::digits10 + 2> digits{};
  text.assign(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr);
}

template <typename Signed>
void AssignIntegerText(ByteView value, bool isUnsigned, std::string& text) {
  if (isUnsigned) {
    AssignInteger(LoadUnaligned<std::make_unsigned_t<Signed>>(value.data()), text);
  } else {
    AssignInteger(LoadUnaligned<Signed>(value.data()), text);
  }
}

}  // namespace

std::string DoubleToText(double value) { return ToStringLocale(value); }

int32_t TextToWord(std::string_view text) { return static_cast<int32_t>(StringToInt64(text)); }

IntegerRange IntegerRangeOf(size_t size, bool isUnsigned) {
  const int64_t highest = (int64_t{1} << (8 * size - (isUnsigned ? 0 : 1))) - 1;
  return {isUnsigned ? 0 : -highest - 1, highest};
}

size_t ValueSize(FieldType type) {
  switch (type) {
    case FieldType::kChar:
      return 1;
    case FieldType::kShort:
      return 2;
    case FieldType::kFloat:
    case FieldType::kInt:
    case FieldType::kLong:
    case FieldType::kAddress:
      return 4;
    case FieldType::kDouble:
      return 8;
    default:
      return 0;
  }
}

std::string ValueToText(const FieldEntry& field, ByteView value) {
  std::string text;
  AssignValueText(field, value, text);
  return text;
}

void AssignValueText(const FieldEntry& field, ByteView value, std::string& text) {
  switch (field.type) {
    case FieldType::kChar:
      // A single raw byte is a value even when it is zero.
      if (field.length == 1 && field.isUnsigned()) {
        text.assign(AsText(value.first(1)));
      } else {
        text.assign(ReadTextField(value.data(), value.size()));
      }
      break;
    case FieldType::kShort:
      AssignIntegerText<int16_t>(value, field.isUnsigned(), text);
      break;
    case FieldType::kInt:
    case FieldType::kLong:
      AssignIntegerText<int32_t>(value, field.isUnsigned(), text);
      break;
    case FieldType::kAddress:
      AssignIntegerText<int32_t>(value, true, text);
      break;
    case FieldType::kFloat:
      text = DoubleToText(LoadUnaligned<float>(value.data()));
      break;
    case FieldType::kDouble:
      text = DoubleToText(LoadUnaligned<double>(value.data()));
      break;
    default:
      text.clear();
  }
}

}  // namespace keldb

#include "tablelib/FieldText.h"

#include "utils/container/Bytes.h"
#include "utils/text/Numbers.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

template <typename Signed>
std::string IntegerToText(ByteView value, bool isUnsigned) {
  return isUnsigned ? std::to_string(LoadUnaligned<std::make_unsigned_t<Signed>>(value.data()))
                    : std::to_string(LoadUnaligned<Signed>(value.data()));
}

}  // namespace

std::string DoubleToText(double value) { return ToStringLocale(value); }

int32_t TextToWord(std::string_view text) { return static_cast<int32_t>(StringToInt64(text)); }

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
  switch (field.type) {
    case FieldType::kChar:
      // A single raw byte is a value even when it is zero.
      if (field.length == 1 && field.isUnsigned()) return std::string(AsText(value.first(1)));
      return std::string(ReadTextField(value.data(), value.size()));
    case FieldType::kShort:
      return IntegerToText<int16_t>(value, field.isUnsigned());
    case FieldType::kInt:
    case FieldType::kLong:
      return IntegerToText<int32_t>(value, field.isUnsigned());
    case FieldType::kAddress:
      return IntegerToText<int32_t>(value, true);
    case FieldType::kFloat:
      return DoubleToText(LoadUnaligned<float>(value.data()));
    case FieldType::kDouble:
      return DoubleToText(LoadUnaligned<double>(value.data()));
    default:
      return {};
  }
}

}  // namespace keldb

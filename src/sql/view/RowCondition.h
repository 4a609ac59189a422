#pragma once

#include <string>

namespace keldb {

// kLike matches a text with '%' or '_' as a pattern, and takes any other value as a lower bound.
enum class CompareOp { kEqual, kNotEqual, kGreaterOrEqual, kLessOrEqual, kLike, kBetween };

// What a field must satisfy for its row to be in a view. Tables go by their names in the view, and fields by their
// names in the dictionary. The values are texts that are read by the field's type; numbers use '.'.
struct RowCondition {
  std::string table = {};
  std::string field = {};
  CompareOp op = CompareOp::kEqual;
  std::string value = {};
  std::string upperValue = {};  // Of kBetween.

  // When set, the field is compared with this one in place of `value`.
  std::string otherTable = {};
  std::string otherField = {};
};

}  // namespace keldb

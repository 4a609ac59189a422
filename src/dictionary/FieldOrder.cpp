/*
 * Compares two record images by one field, taking its value as a number, raw bytes or text. The
 * constructor fixes the field's offset and whether the character table applies, and the const
 * methods only read that state. CompareTexts and IsPastPrefix both go through CompareStart, which
 * picks the table or plain byte codes, so key order and prefix tests agree.
 */
#include "dictionary/FieldOrder.h"

#include <algorithm>
#include <cstring>

#include "dictionary/DbStruct.h"
#include "dictionary/KelCountryTable.h"
#include "utils/container/Bytes.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

Order OrderOfDifference(int64_t difference) {
  if (difference < 0) return Order::kBelow;
  return difference == 0 ? Order::kEqual : Order::kAbove;
}

// The flag decides how the same bits widen: a one-byte 0xFF gives -1 when signed and 255 when
// unsigned.
template <typename Signed>
double LoadInteger(const uint8_t* value, bool isUnsigned) {
  if (isUnsigned) return LoadUnaligned<std::make_unsigned_t<Signed>>(value);
  return LoadUnaligned<Signed>(value);
}

}  // namespace

// `offset_` is computed from `entry_`, so `entry_` must stay declared first. A null `table_` makes
// both CompareStart and MatchWildcard go by byte codes alone.
FieldOrder::FieldOrder(const DbStruct& dictionary, int32_t field, const KelCountryTable& table)
    : entry_(dictionary.GetFieldEntry(field)),
      offset_(entry_.imageOffset(dictionary.GetRecordEntryByIndex(entry_.record))),
      table_(entry_.isUnsigned() || dictionary.IsScrambledText(field) ? nullptr : &table) {}

std::string_view FieldOrder::TextIn(const uint8_t* record) const { return ReadTextField(record + offset_, size()); }

double FieldOrder::NumberIn(const uint8_t* record) const {
  const uint8_t* value = record + offset_;
  switch (entry_.type) {
    case FieldType::kChar:
      return LoadInteger<int8_t>(value, entry_.isUnsigned());
    case FieldType::kShort:
      return LoadInteger<int16_t>(value, entry_.isUnsigned());
    case FieldType::kInt:
    case FieldType::kLong:
      return LoadInteger<int32_t>(value, entry_.isUnsigned());
    case FieldType::kAddress:
      return LoadUnaligned<uint32_t>(value);
    case FieldType::kFloat:
      return static_cast<double>(LoadUnaligned<float>(value));
    case FieldType::kDouble:
      return LoadUnaligned<double>(value);
    default:
      return 0;
  }
}

Order FieldOrder::CompareField(const uint8_t* recordA, const uint8_t* recordB) const {
  if (!isString()) return CompareNumbers(NumberIn(recordA), NumberIn(recordB));
  if (entry_.isUnsigned()) return OrderOfDifference(std::memcmp(recordA + offset_, recordB + offset_, size()));

  const std::string_view a = TextIn(recordA);
  const std::string_view b = TextIn(recordB);
  // Settled before CompareTexts, which would put the empty text first. Two empty texts pass on and
  // come out equal.
  if (a.empty() != b.empty()) return a.empty() ? Order::kAbove : Order::kBelow;
  return CompareTexts(a, b);
}

// The common length is compared first and the lengths only break a tie: "AB" against "ABC" ties
// over two characters, then 2 - 3 gives kBelow.
Order FieldOrder::CompareTexts(std::string_view a, std::string_view b) const {
  const int difference = CompareStart(a, b, std::min(a.size(), b.size()));
  return OrderOfDifference(difference != 0 ? difference : std::ssize(a) - std::ssize(b));
}

// A text that is itself a start of the prefix is not past it: "A" against "AB" ties over one
// character.
bool FieldOrder::IsPastPrefix(std::string_view text, std::string_view prefix) const {
  return CompareStart(text, prefix, std::min(text.size(), prefix.size())) > 0;
}

int FieldOrder::CompareStart(std::string_view a, std::string_view b, size_t count) const {
  if (table_ == nullptr) return a.substr(0, count).compare(b.substr(0, count));
  return table_->Compare(a, b, static_cast<uint32_t>(count));
}

// After a mismatch only the latest '%' needs to take one more character, which bounds the work by the product of the
// two lengths.
bool FieldOrder::MatchWildcard(std::string_view pattern, std::string_view text) const {
  const auto matches = [this](char wanted, char c) {
    return wanted == '_' || wanted == c || (table_ != nullptr && table_->CompareChar(wanted, c) == 0);
  };
  constexpr size_t kNone = std::string_view::npos;
  size_t p = 0;
  size_t resume = kNone;
  size_t retry = 0;
  for (size_t t = 0; t < text.size();) {
    if (p < pattern.size() && pattern[p] == '%') {
      resume = ++p;
      retry = t;
    } else if (p < pattern.size() && matches(pattern[p], text[t])) {
      ++p;
      ++t;
    } else if (resume != kNone) {
      p = resume;
      t = ++retry;
    } else {
      return false;
    }
  }
  // With the text used up, only '%' may remain: "a%" matches "a", "a_" does not.
  return pattern.find_first_not_of('%', p) == kNone;
}

}  // namespace keldb

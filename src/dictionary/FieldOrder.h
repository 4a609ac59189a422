#pragma once

#include <cstdint>
#include <string_view>

#include "dictionary/Entries.h"

namespace keldb {

class DbStruct;
class KelCountryTable;

// Where a first value stands against a second. NaN is above everything, itself included.
enum class Order : int16_t { kAbove = -1, kEqual = 0, kBelow = 1 };

// How the values of one data field are read from record images and compared. Two values are equal exactly when a key on
// the field holds them as one. Thread-safe; the character table must outlive the object.
class FieldOrder {
 public:
  // '%' stands for any run of characters and '_' for any one.
  static constexpr std::string_view kWildcards = "%_";

  // Raises DbDescError 2003 for an unknown field.
  FieldOrder(const DbStruct& dictionary, int32_t field, const KelCountryTable& table);

  const FieldEntry& entry() const { return entry_; }
  uint32_t offset() const { return offset_; }
  size_t size() const { return static_cast<size_t>(entry_.length); }
  // A text or raw bytes, as opposed to a number or a single character.
  bool isString() const { return entry_.type == FieldType::kChar && entry_.length > 1; }

  // The characters up to the first zero byte or the field's end. The view points into the record.
  std::string_view TextIn(const uint8_t* record) const;
  // Every value that is not a string, exactly. A single character is its code, and a group is 0.
  double NumberIn(const uint8_t* record) const;

  // Raw bytes compare over the whole field. Unlike in a key, the empty text comes after every other.
  Order CompareField(const uint8_t* recordA, const uint8_t* recordB) const;
  // The order of a key on the field, in which the empty text comes first.
  Order CompareTexts(std::string_view a, std::string_view b) const;
  static Order CompareNumbers(double a, double b) {
    if (a < b) return Order::kBelow;
    return a == b ? Order::kEqual : Order::kAbove;
  }

  bool MatchWildcard(std::string_view pattern, std::string_view text) const;
  // Whether the text sorts after all that start with the prefix.
  bool IsPastPrefix(std::string_view text, std::string_view prefix) const;

 private:
  int CompareStart(std::string_view a, std::string_view b, size_t count) const;

  FieldEntry entry_;
  uint32_t offset_;
  const KelCountryTable* table_;  // Null when the bytes are not letters.
};

}  // namespace keldb

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "dictionary/FieldOrder.h"

namespace keldb {

class DbDesc;

// A data field as conditions and joins see it. Values compare as a key on the field would order them, by the database's
// character table and with the empty text first, so the rows that a condition names do not depend on which key fetched
// them. A column must not outlive the last copy of its description.
class Column {
 public:
  // A text for a string field and a number for any other. It need not fit the field.
  using Value = std::variant<double, std::string>;

  // Raises DbDescError 2003 for an unknown field, and 2006 for a group or a compound key.
  Column(const DbDesc& description, std::string_view table, std::string_view field);

  int32_t fieldNumber() const { return fieldNumber_; }
  const FieldOrder& order() const { return order_; }

  // A text that is no number is 0. A single character may also be given in hexadecimal (2004 when it is neither).
  Value Parse(std::string_view text) const;
  Value Read(const uint8_t* record) const;
  // Another column's value as a value of this one.
  Value Convert(const Column& other, const uint8_t* otherRecord) const;

  // Whether the field can hold exactly this value. Store requires that it can.
  bool Holds(const Value& value) const;
  void Store(const Value& value, uint8_t* record) const;

  Order Compare(const Value& a, const Value& b) const;
  Order Compare(const uint8_t* record, const Value& value) const;

 private:
  bool isCharacter() const { return order_.entry().type == FieldType::kChar && !order_.isString(); }
  double CodeOf(char c) const;

  int32_t fieldNumber_;
  FieldOrder order_;
};

}  // namespace keldb

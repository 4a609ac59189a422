#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "sql/view/Column.h"
#include "sql/view/RowCondition.h"

namespace keldb {

// A condition on one row of one table, with its names resolved and its values read.
class RowTest {
 public:
  // Raises what Column does, and DbDescError 2024 for kBetween with another field.
  RowTest(const DbDesc& description, std::string_view table, const RowCondition& condition);

  bool Accepts(const uint8_t* record) const;

  // Whether one of the server's finds on the field, given value() and upperValue(), is sure to deliver every row that
  // the test accepts. The one exception is left to the caller: FindLess leaves out the empty texts.
  bool CanPreselect() const;
  bool FixesValue() const { return op_ == CompareOp::kEqual && CanPreselect(); }

  const Column& column() const { return column_; }
  CompareOp op() const { return op_; }
  const Column::Value& value() const { return value_; }
  const Column::Value& upperValue() const { return upperValue_; }

 private:
  bool Satisfies(const uint8_t* record, const Column::Value& value) const;

  Column column_;
  CompareOp op_;
  std::optional<Column> other_;
  Column::Value value_;
  Column::Value upperValue_;
};

}  // namespace keldb

#include "sql/view/RowTest.h"

#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

bool HasWildcard(const Column::Value& value) {
  const auto* text = std::get_if<std::string>(&value);
  return text != nullptr && text->find_first_of(FieldOrder::kWildcards) != std::string::npos;
}

bool IsEmptyText(const Column::Value& value) {
  const auto* text = std::get_if<std::string>(&value);
  return text != nullptr && text->empty();
}

}  // namespace

RowTest::RowTest(const DbDesc& description, std::string_view table, const RowCondition& condition)
    : column_(description, table, condition.field), op_(condition.op) {
  if (!condition.otherField.empty()) {
    if (op_ == CompareOp::kBetween) Throw(kUnknownOperator, "BETWEEN");
    other_.emplace(description, table, condition.otherField);
    return;
  }
  value_ = column_.Parse(condition.value);
  if (op_ == CompareOp::kBetween) upperValue_ = column_.Parse(condition.upperValue);
}

bool RowTest::Accepts(const uint8_t* record) const {
  return other_ ? Satisfies(record, column_.Convert(*other_, record)) : Satisfies(record, value_);
}

bool RowTest::Satisfies(const uint8_t* record, const Column::Value& value) const {
  if (op_ == CompareOp::kLike && HasWildcard(value)) {
    return column_.order().MatchWildcard(std::get<std::string>(value), column_.order().TextIn(record));
  }
  const Order order = column_.Compare(record, value);
  switch (op_) {
    case CompareOp::kEqual:
      return order == Order::kEqual;
    case CompareOp::kNotEqual:
      return order != Order::kEqual;
    case CompareOp::kLessOrEqual:
      return order != Order::kAbove;
    case CompareOp::kBetween:
      return order != Order::kBelow && column_.Compare(record, upperValue_) != Order::kAbove;
    default:
      return order != Order::kBelow;
  }
}

// The server takes the empty text for the greatest, any wildcard in a one-sided bound for a pattern, and raw bytes
// whole, whatever follows their first zero.
bool RowTest::CanPreselect() const {
  const FieldOrder& order = column_.order();
  if (other_ || !column_.Holds(value_) || (order.isString() && !order.entry().isText())) return false;
  switch (op_) {
    case CompareOp::kEqual:
      return true;
    case CompareOp::kLike:
      return !IsEmptyText(value_);
    case CompareOp::kGreaterOrEqual:
      return !IsEmptyText(value_) && !HasWildcard(value_);
    case CompareOp::kLessOrEqual:
      return !IsEmptyText(value_) && !HasWildcard(value_) && (!order.isString() || order.entry().isKey());
    case CompareOp::kBetween:
      return !IsEmptyText(value_) && !IsEmptyText(upperValue_) && column_.Holds(upperValue_);
    default:
      return false;
  }
}

}  // namespace keldb

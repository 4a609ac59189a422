#include "tablelib/Aggregator.h"

#include "tablelib/FieldText.h"
#include "utils/error/KelExcept.h"

namespace keldb {

Aggregator::Aggregator(Aggregate kind, std::string_view table) : kind_(kind) {
  if (kind < Aggregate::kCount || kind > Aggregate::kMin) Throw(kNoSummableField, table);
}

void Aggregator::Add(const DavFld& field) {
  if (kind_ == Aggregate::kSum || kind_ == Aggregate::kAverage) {
    sum_ += field.AsDouble();
  } else if (kind_ != Aggregate::kCount) {
    FieldValue value = field.Value();
    if (!extreme_ || (kind_ == Aggregate::kMax ? value > *extreme_ : value < *extreme_)) {
      extreme_ = std::move(value);
      extremeText_ = field.AsString();
    }
  }
  ++count_;
}

std::string Aggregator::Result() const {
  if (kind_ == Aggregate::kCount || count_ == 0) return std::to_string(count_);
  if (kind_ == Aggregate::kSum) return DoubleToText(sum_);
  if (kind_ == Aggregate::kAverage) return DoubleToText(sum_ / count_);
  return extremeText_;
}

}  // namespace keldb

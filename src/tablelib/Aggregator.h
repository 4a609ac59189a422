#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tablelib/DavFld.h"
#include "tablelib/TableTypes.h"

namespace keldb {

// Folds the values of one field into a count, sum, average, maximum or minimum.
class Aggregator {
 public:
  // Raises DbDescError 2007, with `table` as its argument, for an unknown kind.
  Aggregator(Aggregate kind, std::string_view table);

  // Takes the field's present value; a count does not read it.
  void Add(const DavFld& field);

  // Sums and averages have 15 significant digits. Without values every kind gives "0".
  std::string Result() const;

 private:
  Aggregate kind_;
  int32_t count_ = 0;
  double sum_ = 0;
  std::optional<FieldValue> extreme_;
  std::string extremeText_;
};

}  // namespace keldb

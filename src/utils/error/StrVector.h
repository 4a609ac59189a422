#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include "utils/container/KeVector.h"

namespace keldb {

// The arguments of a message: the first stands for "%1", the second for "%2", and so on.
class StrVector : public KeVector<std::string> {
 public:
  StrVector() = default;

  // One element for each value: StrVector(tableName, 42).
  template <class... Values>
  requires(sizeof...(Values) > 0 &&
           !(std::same_as<Values, StrVector> || ...)) explicit StrVector(const Values&... values) {
    (Add(values), ...);
  }

  // Each appends one element. Integers are written in decimal, doubles with the current locale's separator.
  StrVector& Add(std::string_view text);
  StrVector& Add(const char* text);
  StrVector& Add(char character);
  StrVector& Add(double value);
  StrVector& Add(std::integral auto value) { return Add(std::to_string(value)); }
};

}  // namespace keldb

/*
 * Turns each kind of value into text and appends it through the string_view overload, which
 * returns the vector so that calls can be chained.
 */
#include "utils/error/StrVector.h"

#include "utils/text/Numbers.h"
#include "utils/text/TextField.h"

namespace keldb {

StrVector& StrVector::Add(std::string_view text) {
  emplace_back(text);
  return *this;
}

StrVector& StrVector::Add(const char* text) { return Add(TextOrEmpty(text)); }

StrVector& StrVector::Add(char character) { return Add(std::string_view(&character, 1)); }

StrVector& StrVector::Add(double value) { return Add(ToStringLocale(value)); }

}  // namespace keldb

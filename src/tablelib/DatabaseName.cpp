#include "tablelib/DatabaseName.h"

#include <algorithm>

#include "utils/text/Strings.h"

namespace keldb {

bool IsValidDatabaseName(std::string_view name) {
  const auto allowed = [](char c) {
    return c == '_' || IsAsciiDigit(c) || (ToUpperAscii(c) >= 'A' && ToUpperAscii(c) <= 'Z');
  };
  return !name.empty() && name.size() <= kMaxDatabaseNameLength && !IsAsciiDigit(name.front()) &&
         std::ranges::all_of(name, allowed);
}

}  // namespace keldb

#pragma once

#include <cstddef>
#include <string_view>

namespace keldb {

inline constexpr size_t kMaxDatabaseNameLength = 15;

// Whether a new database may be called so. The name becomes that of a folder and of an XML element, so it is made of
// letters of the English alphabet, digits and underscores, at most kMaxDatabaseNameLength of them, and does not start
// with a digit.
bool IsValidDatabaseName(std::string_view name);

}  // namespace keldb

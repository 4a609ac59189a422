#pragma once

// The masks of TO_DATE and TO_CHAR, which docs/sql.md describes. `call` is the function's token, which errors name.

#include <string>
#include <string_view>

#include "sql/parser/DavSqlToken.h"
#include "utils/date/KelDateTime.h"

namespace keldb {

// Raises kBadFieldOperation for a text that does not fit the mask, and the date's own error for an impossible date.
kelDate::KelDateTime ParseDateByMask(std::string_view value, std::string_view mask, Cursor call);

// Writes a date or a number. Raises kBadSqlStatement for a bad mask and for a value that is neither.
std::string FormatToChar(std::string_view value, std::string_view mask, Cursor call);

}  // namespace keldb

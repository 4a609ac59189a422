#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "utils/error/StrVector.h"

namespace keldb {

// printf into a string of any length. A format that printf refuses raises kInvalidParameter. Write doubles with
// ToString (Numbers.h) wherever the separator matters: "%f" follows the host program's locale.
[[gnu::format(printf, 1, 2)]] std::string FormatStr(const char* format, ...);
[[gnu::format(printf, 2, 3)]] std::string FormatStrPrefixed(std::string_view prefix, const char* format, ...);
[[gnu::format(printf, 1, 0)]] std::string VFormatStr(const char* format, va_list args);

// Puts the arguments in place of "%1", "%2", ... and '%' in place of "%%". A number without an argument leaves its
// digits. The arguments that no placeholder names are appended to `leftover`, which is emptied first when that is all
// of them.
std::string FormatArgs(std::string_view text, const StrVector& args, StrVector* leftover = nullptr);

}  // namespace keldb

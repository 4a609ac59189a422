#pragma once

#include <string>
#include <string_view>

#include "utils/error/KelExceptBase.h"

namespace keldb {

// What is logged for an exception: its message, a line of kReportRule, its code and where it was raised. It ends
// without a line feed.
std::string ErrorReport(const KelExceptBase& error);

inline constexpr std::string_view kReportRule = "-------------------------------------------------";

}  // namespace keldb

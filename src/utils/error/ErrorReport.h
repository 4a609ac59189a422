#pragma once

#include <string>

#include "utils/error/KelExceptBase.h"

namespace keldb {

// What is logged for an exception: its message, its code and where it was raised. It ends without a line feed.
std::string ErrorReport(const KelExceptBase& error);

}  // namespace keldb

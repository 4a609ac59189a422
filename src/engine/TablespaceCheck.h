#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace keldb::engine {

enum class CheckResult { kConsistent = 0, kInconsistent = 1, kCannotOpen = 2 };

// The work of dbcheck: opens the tablespace exclusively and compares every key with the records, in both directions.
// `print` gets a line for each record type, lines for what is wrong, and a verdict.
CheckResult CheckTablespace(const std::string& directory, std::string_view name,
                            const std::function<void(const std::string& line)>& print);

}  // namespace keldb::engine

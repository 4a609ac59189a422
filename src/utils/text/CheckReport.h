// The end of the report of a check of tablespaces. The server writes it from how each check ended, after all that the
// checks wrote, so that a reader learns the outcome from the server and not from the words of the report, which name
// tables, fields and files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keldb {

inline constexpr std::string_view kEveryTablespaceConsistent = "Every tablespace checked is consistent.";

// The last line of a report of `checked` tablespaces of which `inconsistent` were not found consistent.
inline std::string CheckVerdict(size_t checked, size_t inconsistent) {
  if (checked > 0 && inconsistent == 0) return std::string(kEveryTablespaceConsistent) + "\n";
  if (checked == 0) return "No tablespace was checked.\n";
  return std::to_string(inconsistent) + " of " + std::to_string(checked) + " tablespaces checked are not consistent.\n";
}

// Whether the last line of `report`, with or without its line feed, is the verdict that every one is consistent.
inline bool SaysEveryTablespaceConsistent(std::string_view report) {
  if (report.ends_with('\n')) report.remove_suffix(1);
  return report.ends_with(kEveryTablespaceConsistent) &&
         (report.size() == kEveryTablespaceConsistent.size() ||
          report[report.size() - kEveryTablespaceConsistent.size() - 1] == '\n');
}

}  // namespace keldb

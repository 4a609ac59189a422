#include "utils/error/ResultGloss.h"

#include <string_view>
#include <vector>

#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace resources {
std::string_view ResultCodeGuide();
}  // namespace resources

std::string ResultGloss(ResultCode code) {
  // A row of the page's tables: | code | `name` | meaning |
  const std::string start = FormatStr("| %d | ", code);
  std::vector<std::string> lines;
  SplitChar(resources::ResultCodeGuide(), lines, '\n');
  for (const std::string& line : lines) {
    if (!line.starts_with(start)) continue;
    const std::string meaning = TrimAny(line.substr(line.rfind(" | ") + 3), " |");
    // The page marks names as code; a terminal shows them as they are.
    return ReplaceStr(meaning, "`", "");
  }
  return {};
}

}  // namespace keldb

#include "host/command/RestructureCause.h"

#include <algorithm>

#include "platform/File.h"
#include "platform/Path.h"
#include "utils/file/LogFiles.h"

namespace keldb::host {
namespace {

std::string LogText(const std::string& directory) {
  return platform::ReadFile(platform::JoinPath(directory, LogFilePath())).value_or("");
}

}  // namespace

size_t LogEnd(const std::string& directory) { return LogText(directory).size(); }

// The report of the refusal carries its argument "(NAME: cause)" on one line, with the control characters escaped,
// and its trailer follows. The restructure holds the server's mutex, as every log line does, so nobody else's line
// comes between.
std::string LoggedCause(const std::string& directory, size_t start, std::string_view tablespace) {
  const std::string text = LogText(directory);
  if (start > text.size()) return {};  // Moved aside meanwhile.
  const std::string opening = "(" + std::string(tablespace) + ": ";
  const size_t from = text.rfind(opening);
  if (from == text.npos || from < start) return {};
  const size_t begin = from + opening.size();
  const size_t lineEnd = std::min(text.find('\n', begin), text.size());
  const size_t trailer = text.find(")\\n-", begin);
  return text.substr(begin, std::min(trailer, lineEnd) - begin);
}

}  // namespace keldb::host

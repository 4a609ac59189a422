#include "host/command/RestructureCause.h"

#include <cctype>
#include <optional>
#include <utility>

#include "platform/File.h"
#include "platform/Path.h"
#include "utils/error/ErrorReport.h"
#include "utils/file/LogFiles.h"

namespace keldb::host {
namespace {

std::string LogText(const std::string& directory) {
  return platform::ReadFile(platform::JoinPath(directory, LogFilePath())).value_or("");
}

// Consumes `prefix` from the front of `text`.
bool Take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Consumes the local time as a line gives it: "2024.01.15 10:00:00".
bool TakeStamp(std::string_view& text) {
  constexpr std::string_view kForm = "0000.00.00 00:00:00";
  if (text.size() < kForm.size()) return false;
  for (size_t i = 0; i < kForm.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (kForm[i] == '0' ? !digit : text[i] != kForm[i]) return false;
  }
  text.remove_prefix(kForm.size());
  return true;
}

// Whether the argument, at the front of `text`, is of `tablespace`: its name, then the end or a space or colon.
bool IsOf(std::string_view text, std::string_view tablespace) {
  return text.starts_with(tablespace) && text.substr(tablespace.size()).find_first_of(" :)") == 0;
}

// The argument in one line of the log, when the line is the server's report of `code` for `tablespace`:
//   [E] <time> SRC:keldb - <message> (<argument>)\n<rule>\n\n...\t<code>\n...
// where the log writer has written each line feed of the report as the two characters \n, and no client's line has
// the server's source. The server's words hold no quote, though their paths may hold backslashes, and a value in them
// is quoted with its quotes and backslashes escaped; so the argument ends at the first closing parenthesis outside a
// quoted value that the rule follows, and nothing stored can end it sooner or look like the report's form.
std::optional<std::string> ArgumentIn(std::string_view line, std::string_view tablespace, ResultCode code) {
  if (!Take(line, "[E] ") || !TakeStamp(line) || !Take(line, " SRC:") || !Take(line, kServerSource) ||
      !Take(line, " - ")) {
    return std::nullopt;
  }
  // The message before the argument is the server's, from its string table.
  const size_t message = line.find(" (" + std::string(tablespace));
  if (message == line.npos) return std::nullopt;
  line.remove_prefix(message + 2);
  if (!IsOf(line, tablespace)) return std::nullopt;
  const std::string ending = ")\\n" + std::string(kReportRule) + "\\n";
  bool quoted = false;
  for (size_t at = 0; at < line.size(); ++at) {
    if (quoted && line[at] == '\\') {
      ++at;
    } else if (line[at] == '"') {
      quoted = !quoted;
    } else if (!quoted && line.substr(at).starts_with(ending)) {
      const std::string_view after = line.substr(at + ending.size());
      if (after.find("\\t" + std::to_string(code) + "\\n") == after.npos) return std::nullopt;
      return std::string(line.substr(0, at));
    }
  }
  return std::nullopt;
}

}  // namespace

RestructureCause::RestructureCause(std::string directory)
    : directory_(std::move(directory)), start_(LogText(directory_).size()) {}

// The restructure writes its report under the server's mutex, but the server may log for others before it and after
// it, so the last report of the form is the one.
std::string RestructureCause::Read(std::string_view tablespace, ResultCode code) const {
  const std::string text = LogText(directory_);
  if (start_ > text.size()) return {};  // Moved aside meanwhile.
  std::string cause;
  for (size_t begin = start_; begin < text.size();) {
    const size_t end = std::min(text.find('\n', begin), text.size());
    if (std::optional<std::string> found =
            ArgumentIn(std::string_view(text).substr(begin, end - begin), tablespace, code)) {
      cause = std::move(*found);
    }
    begin = end + 1;
  }
  return cause;
}

}  // namespace keldb::host

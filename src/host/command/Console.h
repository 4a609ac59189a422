#pragma once

// The command's dealings with its user. Texts are UTF-8 out here and code page 1250 in the server.

#include <optional>
#include <ranges>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "keldb/keldb.h"
#include "platform/Terminal.h"
#include "utils/error/ResultCode.h"

namespace keldb::host {

// A failure that the command itself has found. The text is complete, and UTF-8.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the user table keeps of a password, so that no longer one can ever be right.
inline constexpr size_t kMaxPasswordLength = KELDB_MAX_PASSWORD_LENGTH;

// Said where SQL's CREATE DATABASE fails for want of it, or for a value too long.
std::string AdminPasswordAdvice();

// Drops a byte-order mark. Raises CommandError, naming `source` and the line, for what code page 1250 cannot hold.
std::string ToServerText(std::string_view text, std::string_view source);

// With plain line feeds, and none at the end.
std::string FromServerText(std::string_view text);

// A whole file or, for an empty path, the standard input. Raises CommandError.
std::string ReadInput(const std::string& path);

// The file name that stands for the standard input, even on a terminal.
inline constexpr std::string_view kStandardInput = "-";

// Names as a message lists them: "A, B, C".
std::string Joined(const std::ranges::range auto& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// A value of the server's text, with each control character written as \xHH, as the table shows it and a message
// quotes it: stored data must neither break a line nor steer the terminal, and a zero byte must not end the text.
std::string VisibleValue(std::string_view value);

// One line on the standard output, and on the standard error. On a terminal, control characters other than the tab
// are shown as escapes, because the text may come from anywhere and must not steer the terminal.
void Print(std::string_view line);
void Report(std::string_view line);

// Reports the code with its meaning in English and the server's message and, where a lock or an open transaction
// refused the work, says so. A system error's number overlaps the codes of the library, so its meaning is left to its
// message, which the system's own text is.
enum class CodeKind { kResult, kSystemError };
void ReportError(ResultCode code, std::string_view serverMessage, CodeKind kind = CodeKind::kResult);

// Raises CommandError when some of the output could not be written.
void FlushOutput();

// Shows the prompt and reads a line of the standard input. At a terminal the line is edited as it is typed, of any
// length, the arrow keys bring back the lines asked for before, and the interrupt key ends the line instead of the
// process. Nothing at the end of the input.
std::optional<platform::TypedLine> Ask(std::string_view prompt);

// On a terminal, raises CommandError unless the user agrees.
void Confirm(const std::string& question);

// The variable's value or, without one, what the user types unseen, asked again while it is longer than a password can
// be. Raises CommandError when neither can be had, or the variable's value is too long.
std::string ReadPassword(const char* variable, const std::string& prompt);

// While it lives, and once that has been a while, a terminal shows that work is going on. Print and Report may be used
// meanwhile.
class Progress {
 public:
  explicit Progress(std::string_view activity);

 private:
  std::jthread thread_;
};

}  // namespace keldb::host

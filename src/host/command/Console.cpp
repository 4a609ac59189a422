#include "host/command/Console.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Settings.h"
#include "platform/Terminal.h"
#include "utils/container/ScopeGuard.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb::host {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kEraseLine = "\r\x1B[K";

// Guards both streams and `progressShown`.
std::mutex screenMutex;
bool progressShown = false;

void Write(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

void EraseProgress() {
  if (std::exchange(progressShown, false)) Write(stderr, kEraseLine);
}

void WriteLine(std::FILE* stream, std::string_view line) {
  const std::lock_guard lock(screenMutex);
  EraseProgress();
  // Where both streams lead to one place, the lines keep their order.
  if (stream == stderr) std::fflush(stdout);
  Write(stream, std::string(line) + '\n');
}

void ShowProgress(const std::stop_token& stop, const std::string& activity) {
  std::condition_variable_any pause;
  std::unique_lock lock(screenMutex);
  for (int seconds = 1; !pause.wait_for(lock, stop, std::chrono::seconds(1), [&] { return stop.stop_requested(); });
       ++seconds) {
    Write(stderr, FormatStrPrefixed(kEraseLine, "%s... %d s", activity.c_str(), seconds));
    progressShown = true;
  }
  EraseProgress();
}

}  // namespace

std::string ToServerText(std::string_view text, std::string_view source) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  if (auto converted = platform::Utf8ToCp1250(text)) return std::move(*converted);

  std::vector<std::string> lines;
  SplitChar(text, lines, '\n');
  size_t line = 0;
  while (platform::Utf8ToCp1250(lines[line])) ++line;
  throw CommandError(FormatStrPrefixed(
      source, ", line %zu: the text is not UTF-8, or has a character that code page 1250 lacks", line + 1));
}

std::string FromServerText(std::string_view text) {
  return platform::Cp1250ToUtf8(TrimCharRight(ReplaceStr(text, "\r\n", "\n"), '\n'));
}

std::string ReadInput(const std::string& path) {
  // Through stdio, because the path may well be a pipe's.
  std::FILE* file = path.empty() ? stdin : std::fopen(path.c_str(), "rbe");
  const auto failure = [&] {
    return CommandError("cannot read " + (path.empty() ? "the input" : path) + ": " +
                        std::generic_category().message(errno));
  };
  if (file == nullptr) throw failure();
  const ScopeGuard close([&] {
    if (file != stdin) std::fclose(file);
  });
  std::string content;
  std::array<char, BUFSIZ> piece;
  while (const size_t count = std::fread(piece.data(), 1, piece.size(), file)) content.append(piece.data(), count);
  if (std::ferror(file) != 0) throw failure();
  return content;
}

void Print(std::string_view line) { WriteLine(stdout, line); }

void Report(std::string_view line) { WriteLine(stderr, line); }

void ReportError(ResultCode code, std::string_view serverMessage) {
  std::vector<std::string> lines;
  SplitChar(FromServerText(serverMessage), lines, '\n');
  std::string message;
  for (const std::string& line : lines) {
    // An exception lists its arguments on a line of their own, which starts with a blank.
    if (!message.empty() && !line.empty() && !line.starts_with(' ')) message += "\n  ";
    message += line;
  }
  Report(FormatStr("error %d: ", code) + message);
}

void FlushOutput() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) throw CommandError("cannot write the output");
}

std::optional<std::string> Ask(std::string_view prompt) {
  std::fflush(stdout);
  Write(stderr, prompt);
  std::string line;
  for (int c = 0; c != '\n' && (c = std::getchar()) != EOF;) line += static_cast<char>(c);
  if (!line.empty()) return line;
  Write(stderr, "\n");
  return std::nullopt;
}

void Confirm(const std::string& question) {
  if (!platform::IsTerminal(stdin)) return;
  const std::string answer = TrimAny(Ask(question + " [y/N] ").value_or(""), " \t\n");
  if (!EqualsNoCase(answer, "y") && !EqualsNoCase(answer, "yes")) throw CommandError("nothing was changed");
}

std::string ReadPassword(const char* variable, const std::string& prompt) {
  std::optional<std::string> password = platform::EnvironmentValue(variable);
  if (!password) password = platform::AskSecret(prompt);
  if (!password) throw CommandError(std::string("no password was given: type it at a terminal, or set ") + variable);
  return *password;
}

Progress::Progress(std::string_view activity) {
  if (platform::IsTerminal(stderr)) thread_ = std::jthread(ShowProgress, std::string(activity));
}

}  // namespace keldb::host

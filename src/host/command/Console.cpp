#include "host/command/Console.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "host/command/LineEditor.h"
#include "platform/CodePage.h"
#include "platform/Locale.h"
#include "platform/Settings.h"
#include "platform/Terminal.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/ResultGloss.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb::host {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kEraseLine = "\r\x1B[K";

// UTF-8 writes the C1 controls, which some terminals obey, as this byte and one of the range.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kFirstC1 = 0x80;
constexpr unsigned char kLastC1 = 0x9F;
constexpr unsigned char kUtf8ContinuationMask = 0xC0;
constexpr unsigned char kUtf8Continuation = 0x80;

// The bytes of the UTF-8 character that the byte starts; 0 for a byte that starts none.
size_t Utf8SequenceLength(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  if (byte < 0x80) return 1;
  if (byte < 0xC2) return 0;
  if (byte < 0xE0) return 2;
  if (byte < 0xF0) return 3;
  return byte < 0xF5 ? 4 : 0;
}

// Names the first character of the line that is not UTF-8, or not in code page 1250, and its column.
std::string WhyNotCp1250(std::string_view line) {
  size_t at = 0;
  size_t column = 1;
  for (size_t length = 0; at < line.size(); at += length, ++column) {
    length = Utf8SequenceLength(line[at]);
    if (length == 0 || !platform::Utf8ToCp1250(line.substr(at, length))) break;
  }
  const char lead = at < line.size() ? line[at] : '\0';
  const std::string_view character = line.substr(at, Utf8SequenceLength(lead));
  if (character.empty() || !platform::Decode(character, platform::CodePage::kUtf8)) {
    return FormatStr("the byte 0x%02X at column %zu is not UTF-8", static_cast<unsigned char>(lead), column);
  }
  return FormatStr("the character %s at column %zu is not in code page 1250", std::string(character).c_str(), column);
}

// Guards both streams and `progressShown`.
std::mutex screenMutex;
bool progressShown = false;

void Write(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

void EraseProgress() {
  if (std::exchange(progressShown, false)) Write(stderr, kEraseLine);
}

bool IsC1Control(std::string_view text, size_t at) {
  return static_cast<unsigned char>(text[at]) == kC1Lead && at + 1 < text.size() &&
         static_cast<unsigned char>(text[at + 1]) >= kFirstC1 && static_cast<unsigned char>(text[at + 1]) <= kLastC1;
}

// Line feeds and tabs only move the cursor in the expected ways; any other control character is written as an escape.
std::string ShownOnTerminal(std::string_view text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsC1Control(text, i)) {
      shown += FormatStr("\\u%04X", static_cast<unsigned char>(text[++i]));
    } else if (text[i] != '\n' && text[i] != '\t' &&
               platform::ClassicLocale().Is(platform::CharClass::kCntrl, text[i])) {
      shown += FormatStr("\\x%02X", static_cast<unsigned char>(text[i]));
    } else {
      shown += text[i];
    }
  }
  return shown;
}

bool LeadsToTerminal(std::FILE* stream) {
  static const bool outputIsTerminal = platform::IsTerminal(stdout);
  static const bool errorsAreTerminal = platform::IsTerminal(stderr);
  return stream == stdout ? outputIsTerminal : errorsAreTerminal;
}

void WriteLine(std::FILE* stream, std::string_view line) {
  const std::string text = (LeadsToTerminal(stream) ? ShownOnTerminal(line) : std::string(line)) + '\n';
  const std::lock_guard lock(screenMutex);
  EraseProgress();
  // Where both streams lead to one place, the lines keep their order.
  if (stream == stderr) std::fflush(stdout);
  Write(stream, text);
}

// Said after the message where a lock or an open transaction, most often another user's, refused the work.
std::string_view RefusalAdvice(ResultCode code) {
  switch (code) {
    case kLockError:
    case kLockActive:
    case kAlreadyLocked:
    case kTimeout:
      return "A lock refused this. Try again once whoever holds it has committed or rolled back.";
    case kTransactionActive:
      return "An open transaction refused this. Try again once it is committed or rolled back.";
    default:
      return {};
  }
}

size_t CharacterCount(std::string_view utf8) {
  return static_cast<size_t>(std::ranges::count_if(
      utf8, [](char c) { return (static_cast<unsigned char>(c) & kUtf8ContinuationMask) != kUtf8Continuation; }));
}

std::string TooLongForAPassword(std::string_view what, size_t length) {
  return FormatStrPrefixed(what, " has %zu characters; a password has at most %zu.", length, kMaxPasswordLength);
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
  throw CommandError(FormatStrPrefixed(source, ", line %zu: ", line + 1) + WhyNotCp1250(lines[line]));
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

std::string VisibleValue(std::string_view value) {
  std::string text;
  for (const char c : value) {
    if (platform::ClassicLocale().Is(platform::CharClass::kCntrl, c)) {
      text += FormatStr("\\x%02X", static_cast<unsigned char>(c));
    } else {
      text += c;
    }
  }
  return text;
}

void Print(std::string_view line) { WriteLine(stdout, line); }

void Report(std::string_view line) { WriteLine(stderr, line); }

void ReportError(ResultCode code, std::string_view serverMessage, CodeKind kind) {
  std::vector<std::string> lines;
  SplitChar(FromServerText(serverMessage), lines, '\n');
  std::string message;
  for (const std::string& line : lines) {
    // An exception lists its arguments on a line of their own, which starts with a blank.
    if (!message.empty() && !line.empty() && !line.starts_with(' ')) message += "\n  ";
    message += line;
  }
  const std::string gloss = kind == CodeKind::kResult ? ResultGloss(code) : std::string();
  Report(FormatStr("error %d: ", code) + (gloss.empty() ? "" : gloss + ' ') + message);
  if (const std::string_view advice = RefusalAdvice(code); !advice.empty()) Report(advice);
}

void FlushOutput() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) throw CommandError("cannot write the output");
}

std::optional<platform::TypedLine> Ask(std::string_view prompt) {
  std::fflush(stdout);
  const std::string shown = ShownOnTerminal(prompt);
  if (platform::IsTerminal(stdin)) {
    // One for the whole process, which remembers the lines of the session.
    static LineEditor editor;
    return editor.Read(shown);
  }
  Write(stderr, shown);
  std::string text;
  for (int c = 0; c != '\n' && (c = std::getchar()) != EOF;) text += static_cast<char>(c);
  if (text.empty()) {
    // Nothing has ended the prompt's line.
    Write(stderr, "\n");
    return std::nullopt;
  }
  return platform::TypedLine{std::move(text)};
}

void Confirm(const std::string& question) {
  if (!platform::IsTerminal(stdin)) return;
  const std::optional<platform::TypedLine> line = Ask(question + " [y/N] ");
  const std::string answer = line && !line->interrupted ? TrimAny(line->text, " \t\n") : "";
  if (!EqualsNoCase(answer, "y") && !EqualsNoCase(answer, "yes")) throw CommandError("nothing was changed");
}

std::string ReadPassword(const char* variable, const std::string& prompt) {
  if (const std::optional<std::string> password = platform::EnvironmentValue(variable)) {
    if (const size_t length = CharacterCount(*password); length > kMaxPasswordLength) {
      throw CommandError(TooLongForAPassword(variable, length));
    }
    return *password;
  }
  // Told on the terminal, where the user types, whatever the standard error leads to.
  std::string refusal;
  while (const std::optional<std::string> password = platform::AskSecret(ShownOnTerminal(refusal + prompt))) {
    const size_t length = CharacterCount(*password);
    if (length <= kMaxPasswordLength) return *password;
    refusal = TooLongForAPassword("That one", length) + " Try again.\n";
  }
  // The user at a terminal has ended the input himself; to anyone else, say how to give one.
  if (platform::HasTerminal()) throw CommandError("no password was given. Nothing was changed.");
  throw CommandError(std::string("no password was given: type it at a terminal, or set ") + variable);
}

Progress::Progress(std::string_view activity) {
  if (platform::IsTerminal(stderr)) thread_ = std::jthread(ShowProgress, std::string(activity));
}

std::string AdminPasswordAdvice() {
  return FormatStr(
      "A new database takes its first password, of up to %zu characters, from KELDB_ADMIN_PASSWORD, as the "
      "process that serves it has it.",
      kMaxPasswordLength);
}

}  // namespace keldb::host

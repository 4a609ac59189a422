/*
 * Finds texts by number in the string table and sentences for system and errno errors, with a
 * substitute where one is missing. GetResString and GetResStringOrError both go through
 * GetResMessage, which tries LoadResString for the module first and for the shared table second;
 * they differ in what they make of a failure. ErrnoTextOf turns an errno value into a table number
 * and takes the same path.
 */
#include "utils/error/Messages.h"

#include <algorithm>
#include <cerrno>

#include "platform/Immortal.h"
#include "platform/StringTable.h"
#include "platform/SystemError.h"
#include "utils/error/KelExcept.h"
#include "utils/error/KelWinUtils.h"
#include "utils/text/Format.h"
#include "utils/text/LocaleInfo.h"

namespace keldb {
namespace {

using platform::ModuleHandle;

// Joins an errno value to its number in the string table. The fallback is the text shown when the
// table has no such number.
struct ErrnoMessage {
  int value;
  uint32_t id;
  const char* fallback;
};

// Stands outside the array, so that a search for 0 or for an unlisted value runs to the end and
// then lands here.
constexpr ErrnoMessage kUnknownErrno = {0, 20332, "Unknown error"};
constexpr ErrnoMessage kErrnoMessages[] = {
    {ECHILD, 20300, "No child process"},
    {EAGAIN, 20301, "Resource temporarily unavailable"},
    {E2BIG, 20302, "Arg list too long"},
    {EACCES, 20303, "Permission denied"},
    {EBADF, 20304, "Bad file number"},
    {EDEADLK, 20305, "Locking violation"},
    {EDOM, 20306, "Math argument"},
    {EEXIST, 20307, "File already exists"},
    {EINVAL, 20308, "Invalid argument"},
    {EMFILE, 20309, "Too many open files"},
    {ENOENT, 20310, "No such file or directory"},
    {ENOEXEC, 20311, "Exec format error"},
    {ENOMEM, 20312, "Not enough core"},
    {ENOSPC, 20313, "No space left on device"},
    {ERANGE, 20314, "Result too large"},
    {EXDEV, 20315, "Cross-device link"},
    {EILSEQ, 20316, "Illegel sequence of bytes"},
};

// The executable has two names here, kNoModule and the handle found for the empty name, and both
// must pass along with this library's own handle.
bool HasStringTable(ModuleHandle module) {
  return module == platform::kNoModule || module == platform::ThisModule() || module == platform::FindModule("");
}

}  // namespace

uint32_t LoadResString(uint32_t id, ModuleHandle module, std::string& out, bool removeAmpersands) {
  // On either failure `out` keeps what it held, so callers that start with an empty string still
  // have one afterwards.
  if (!HasStringTable(module)) return platform::kResourceTypeNotFound;
  const auto text = platform::FindString(id);
  if (!text) return platform::kResourceNameNotFound;
  out = removeAmpersands ? RemoveAmpersands(*text) : std::string(*text);
  return platform::kNoError;
}

uint32_t GetResMessage(uint32_t id, ModuleHandle module, std::string& out, bool removeAmpersands) {
  const uint32_t error = LoadResString(id, module, out, removeAmpersands);
  // For kNoModule the second search would only repeat the first.
  if (error == platform::kNoError || module == platform::kNoModule) return error;
  return LoadResString(id, platform::kNoModule, out, removeAmpersands);
}

std::string GetResString(uint32_t id, ModuleHandle module, bool throwOnError, bool removeAmpersands) {
  std::string text;
  const uint32_t error = GetResMessage(id, module, text, removeAmpersands);
  if (throwOnError) ThrowIfFailed<KelExceptSys>(error, id);
  return text;
}

std::string GetResString(uint32_t id, std::string_view moduleName, bool throwOnError, bool removeAmpersands) {
  // An unknown module name gives kNoModule here and raises nothing, so the search goes to the
  // shared table.
  return GetResString(id, ModuleHandleByName(moduleName), throwOnError, removeAmpersands);
}

std::string GetResStringOrError(uint32_t id, std::string_view fallback, ModuleHandle module, bool throwOnError,
                                bool removeAmpersands) {
  std::string text;
  const uint32_t error = GetResMessage(id, module, text, removeAmpersands);
  if (error == platform::kNoError) return text;
  if (throwOnError) Throw<KelExceptSys>(error);
  return fallback.empty() ? FormatStr("%s (%d)", SysErrorText(error).c_str(), error) : std::string(fallback);
}

std::string GetResStringOrError(uint32_t id, std::string_view fallback, std::string_view moduleName, bool throwOnError,
                                bool removeAmpersands) {
  return GetResStringOrError(id, fallback, ModuleHandleByName(moduleName), throwOnError, removeAmpersands);
}

std::string RemoveAmpersands(std::string_view text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    // Skips the mark and takes the next character unseen, which is how "&&" leaves one "&". The
    // test below covers a mark at the very end: "Save&" gives "Save".
    if (text[i] == '&') ++i;
    if (i < text.size()) result += text[i];
  }
  return result;
}

const std::string& DefaultLanguage() {
  static const platform::Immortal<std::string> language(DefaultLangName());
  return *language;
}

std::string SystemMessage(uint32_t error) {
  const std::string_view text = platform::ErrorText(error);
  return text.empty() ? std::string() : std::string(text) + "\r\n";
}

std::string SysErrorText(uint32_t error) {
  // The sentence comes with its CR LF; the number is added only when the system has no sentence
  // for it.
  std::string text = SystemMessage(error);
  if (!text.empty()) return text;
  return FormatStr("%s (%d)", SystemMessage(platform::kMessageNotFound).c_str(), error);
}

std::string ErrnoTextOf(int value) {
  const ErrnoMessage* message = std::ranges::find(kErrnoMessages, value, &ErrnoMessage::value);
  if (message == std::end(kErrnoMessages)) message = &kUnknownErrno;
  return GetResStringOrError(message->id, message->fallback);
}

std::string ErrnoText(int* value) {
  // Read before anything else, since the calls that look up the text may themselves change errno.
  const int present = errno;
  if (value != nullptr) *value = present;
  return ErrnoTextOf(present);
}

}  // namespace keldb

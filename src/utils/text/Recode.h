#pragma once

// Texts between code pages. "Ansi" is the server's code page, 1250; a character that it lacks becomes '?'. Where that
// would lose data, use platform::Utf8ToCp1250, which refuses. With `throwOnError` a failure raises KelExceptSys.

#include <optional>
#include <string>
#include <string_view>

#include "platform/CodePage.h"
#include "utils/container/KelBuf.h"

namespace keldb {

using platform::CodePage;

std::optional<std::wstring> MbToWide(std::string_view text, CodePage page, bool throwOnError = false);
std::optional<std::string> WideToMb(std::wstring_view text, CodePage page, bool throwOnError = false);

// A text that cannot be converted comes back unchanged. That is no failure when it is not valid in `from`.
std::string Recode(std::string_view text, CodePage from, CodePage to, bool throwOnError = false);

std::string Utf8ToAnsi(std::string_view text, bool throwOnError = false);
std::string AnsiToUtf8(std::string_view text, bool throwOnError = false);
std::string WideToString(std::wstring_view text, bool throwOnError = false);
std::wstring AnsiToWide(std::string_view text, bool throwOnError = false);

// The same into a buffer, terminator included.
void Utf8ToAnsi(std::string_view text, KelBuf& out, bool throwOnError = false);
void AnsiToUtf8(std::string_view text, KelBuf& out, bool throwOnError = false);
void WideToAnsi(std::wstring_view text, KelBuf& out, bool throwOnError = false);
void AnsiToWide(std::string_view text, KelBuf& out, bool throwOnError = false);

}  // namespace keldb

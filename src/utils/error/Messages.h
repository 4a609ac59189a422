#pragma once

// The texts of the string table (resources/strings.txt) and of system errors, in code page 1250. Thread-safe.
//
// The library and its host share one table, which kNoModule stands for; other modules have none. The table is
// Hungarian and the system's texts are English, whatever language is asked for.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Module.h"

namespace keldb {

// The labels of error reports.
inline constexpr uint32_t kFileLabelId = 24047;
inline constexpr uint32_t kFunctionLabelId = 24048;
inline constexpr uint32_t kLineLabelId = 24049;
inline constexpr uint32_t kAdditionalTextLabelId = 24050;
inline constexpr uint32_t kErrorCodeLabelId = 24051;

// Answer 0 and fill `out`, or answer a system error number. GetResMessage goes on to the host's table when the module
// lacks the text.
uint32_t LoadResString(uint32_t id, platform::ModuleHandle module, std::string& out, bool removeAmpersands = true);
uint32_t GetResMessage(uint32_t id, platform::ModuleHandle module, std::string& out, bool removeAmpersands = true);

// A missing text is empty, or raises KelExceptSys.
std::string GetResString(uint32_t id, platform::ModuleHandle module = platform::kNoModule, bool throwOnError = false,
                         bool removeAmpersands = true);
std::string GetResString(uint32_t id, std::string_view moduleName, bool throwOnError = false,
                         bool removeAmpersands = true);

// A missing text is the fallback or, when that is empty, a text that names the error; or it raises KelExceptSys.
std::string GetResStringOrError(uint32_t id, std::string_view fallback,
                                platform::ModuleHandle module = platform::kNoModule, bool throwOnError = false,
                                bool removeAmpersands = true);
std::string GetResStringOrError(uint32_t id, std::string_view fallback, std::string_view moduleName,
                                bool throwOnError = false, bool removeAmpersands = true);

// Drops the marks of menu mnemonics: "&File && Exit" becomes "File & Exit".
std::string RemoveAmpersands(std::string_view text);

// The abbreviated language name of the default locale, as it was when first asked for.
const std::string& DefaultLanguage();

// The system's own sentence for an error number, ending in CR LF; empty when it has none.
std::string SystemMessage(uint32_t error);

// The same, but a number without a sentence gets a text that says so.
std::string SysErrorText(uint32_t error);

// The text of an errno value, and of the present one, which `value` receives.
std::string ErrnoTextOf(int value);
std::string ErrnoText(int* value = nullptr);

}  // namespace keldb

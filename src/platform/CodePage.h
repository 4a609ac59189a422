#pragma once

// Conversions between code page 1250, in which the server keeps every text, and the encodings outside it.
// Thread-safe; a failure leaves the thread's last error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keldb::platform {

enum class CodePage : uint32_t {
  kAnsi = 0,  // The server's own code page.
  k1250 = 1250,
  kUtf8 = 65001,
};

// Nothing when the text is not valid in the code page, or the code page is unknown. Any bytes are valid in 1250.
std::optional<std::wstring> Decode(std::string_view text, CodePage page);

// Nothing when the code page is unknown, or lacks a character and no `replacement` is given.
std::optional<std::string> Encode(std::wstring_view text, CodePage page, std::optional<char> replacement = {});

// Nothing when the text is not UTF-8 or holds a character that code page 1250 lacks.
std::optional<std::string> Utf8ToCp1250(std::string_view text);

std::string Cp1250ToUtf8(std::string_view text);

}  // namespace keldb::platform

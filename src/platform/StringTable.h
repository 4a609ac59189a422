#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace keldb::platform {

// A text of resources/strings.txt, in code page 1250. It stays valid as long as the library is loaded. Thread-safe.
std::optional<std::string_view> FindString(uint32_t id);

}  // namespace keldb::platform

#pragma once

// Letter case for the names of files, modules, locales and settings. Only ASCII letters have a case here, so that no
// locale, ours or the process's, changes what a name means.

#include <algorithm>
#include <string>
#include <string_view>

namespace keldb::platform {

constexpr char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = ToUpperAscii(c);
  return folded;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, ToUpperAscii, ToUpperAscii);
}

}  // namespace keldb::platform

#include "utils/text/Format.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Numbers.h"

namespace keldb {

std::string FormatStr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const ScopeGuard end([&] { va_end(args); });
  return VFormatStr(format, args);
}

std::string FormatStrPrefixed(std::string_view prefix, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const ScopeGuard end([&] { va_end(args); });
  return std::string(prefix) + VFormatStr(format, args);
}

std::string VFormatStr(const char* format, va_list args) {
  char shortText[256];
  va_list firstPass;
  va_copy(firstPass, args);
  const int length = std::vsnprintf(shortText, sizeof shortText, format, firstPass);
  va_end(firstPass);
  if (length < 0) Throw<KelExceptBaseArg>(kInvalidParameter, format);
  if (static_cast<size_t>(length) < sizeof shortText) return std::string(shortText, length);

  std::string text(length, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::string FormatArgs(std::string_view text, const StrVector& args, StrVector* leftover) {
  std::string result;
  std::vector<bool> used(args.size());
  for (size_t at = text.find('%'); at != std::string_view::npos && at + 1 < text.size(); at = text.find('%')) {
    result += text.substr(0, at);
    text.remove_prefix(at + 1);
    if (text[0] < '1' || text[0] > '9') {
      if (text[0] != '%') result += '%';
      result += text[0];
      text.remove_prefix(1);
      continue;
    }
    const std::string_view digits = text.substr(0, text.find_first_not_of("0123456789"));
    text.remove_prefix(digits.size());
    const size_t index = StringToLong(digits) - 1;
    if (index < args.size()) used[index] = true;
    result += index < args.size() ? args[index] : digits;
  }
  result += text;

  if (leftover == nullptr) return result;
  if (std::find(used.begin(), used.end(), true) == used.end()) leftover->clear();
  for (size_t i = 0; i < args.size(); ++i) {
    if (!used[i]) leftover->push_back(args[i]);
  }
  return result;
}

}  // namespace keldb

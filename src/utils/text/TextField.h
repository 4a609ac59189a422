#pragma once

// Texts in the fixed-size fields of records and blocks.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace keldb {

// The text up to the first zero byte, or the whole field when it has none. The view points into the field.
inline std::string_view ReadTextField(const void* field, size_t size) {
  const char* text = static_cast<const char*>(field);
  return {text, size == 0 ? 0 : strnlen(text, size)};
}

template <size_t kSize>
std::string_view ReadTextField(const char (&field)[kSize]) {
  return ReadTextField(field, kSize);
}

// Stores as much of the text as leaves room for a terminator and fills the rest with zeros. Answers whether all of it
// fitted.
inline bool WriteTextField(void* field, size_t size, std::string_view text) {
  if (size == 0) return false;
  const size_t length = std::min(text.size(), size - 1);
  if (length != 0) std::memmove(field, text.data(), length);
  std::memset(static_cast<char*>(field) + length, 0, size - length);
  return length == text.size();
}

template <size_t kSize>
bool WriteTextField(char (&field)[kSize], std::string_view text) {
  return WriteTextField(field, kSize, text);
}

// A C string that may be null, which reads as empty.
inline std::string_view TextOrEmpty(const char* text) { return text == nullptr ? std::string_view() : text; }

}  // namespace keldb

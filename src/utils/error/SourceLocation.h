#pragma once

#include <cstdint>

namespace keldb {

// A place in the sources. It stands in for the standard class, which Clang 14 cannot compile.
struct SourceLocation {
  // As a default argument, this is the place of the call that leaves the argument out.
  static constexpr SourceLocation Current(const char* file = __builtin_FILE(), uint32_t line = __builtin_LINE()) {
    return {file, line};
  }

  const char* file;
  uint32_t line;
};

}  // namespace keldb

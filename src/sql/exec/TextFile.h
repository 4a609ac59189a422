#pragma once

#include <string>

namespace keldb {

// A whole script or data file, or how far reading it got.
struct TextFile {
  enum class State { kNotOpened, kNotRead, kRead };

  State state;
  std::string text;
};

TextFile ReadTextFile(const std::string& name);

}  // namespace keldb

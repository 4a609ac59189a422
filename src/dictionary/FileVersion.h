#pragma once

#include <cstdint>
#include <string_view>

namespace keldb {

// The four-part version of a module (platform/Module.h). Every part is kUnknown when none can be read.
struct FileVersion {
  static constexpr uint32_t kUnknown = 0xFFFFFFFF;

  FileVersion() = default;
  explicit FileVersion(std::string_view module) { Read(module); }

  void Read(std::string_view module);
  void Clear() { *this = FileVersion(); }

  bool operator==(const FileVersion&) const = default;

  uint32_t major = kUnknown;
  uint32_t minor = kUnknown;
  uint32_t release = kUnknown;
  uint32_t build = kUnknown;
};
static_assert(sizeof(FileVersion) == 16);

}  // namespace keldb

/*
 * Clears before reading, so an empty name or a failed read leaves no earlier version behind.
 */
#include "dictionary/FileVersion.h"

#include <bit>

#include "platform/Module.h"

namespace keldb {

void FileVersion::Read(std::string_view module) {
  Clear();
  if (module.empty()) return;
  if (const auto words = platform::ReadModuleVersion(module)) *this = std::bit_cast<FileVersion>(*words);
}

}  // namespace keldb

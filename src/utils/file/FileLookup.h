#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

// What the sources of this folder share. Not for use outside it.
namespace keldb {

// The entries of a folder that match the mask, led by "." and ".." when those match. Empty when it cannot be read.
// `incomplete` is set when something may be missing from the answer.
std::vector<platform::FileStatus> FindEntries(std::string_view folder, std::string_view mask,
                                              bool* incomplete = nullptr);

// The same for a path whose last name may be a mask. A path without one finds at most itself.
std::vector<platform::FileStatus> FindEntries(std::string_view pattern);

bool IsDotEntry(const platform::FileStatus& entry);

uint32_t AttributesOf(const platform::FileStatus& entry);

}  // namespace keldb

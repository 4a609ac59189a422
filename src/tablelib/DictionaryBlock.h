#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace keldb {

// The room for a dictionary's name in the block of SrvGetAllBinaryDescriptor.
inline constexpr size_t kDictionaryNameSize = 260;

struct NamedDictionary {
  std::string_view name;
  std::string_view image;  // As the ".dbd" file holds it.
};

// The block is a count and then, for each dictionary, its name, its size and its image. What is cut short is left out.
// The views point into the block.
std::vector<NamedDictionary> SplitDictionaryBlock(std::string_view block);

}  // namespace keldb

#include "tablelib/DictionaryBlock.h"

#include <cstdint>

#include "utils/container/Bytes.h"
#include "utils/text/TextField.h"

namespace keldb {

std::vector<NamedDictionary> SplitDictionaryBlock(std::string_view block) {
  constexpr size_t kHeadSize = kDictionaryNameSize + sizeof(uint32_t);
  std::vector<NamedDictionary> dictionaries;
  if (block.size() < sizeof(uint32_t)) return dictionaries;
  uint32_t count = LoadUnaligned<uint32_t>(block.data());
  for (block.remove_prefix(sizeof count); count > 0 && block.size() >= kHeadSize; --count) {
    const uint32_t size = LoadUnaligned<uint32_t>(block.data() + kDictionaryNameSize);
    if (size > block.size() - kHeadSize) break;
    dictionaries.push_back({ReadTextField(block.data(), kDictionaryNameSize), block.substr(kHeadSize, size)});
    block.remove_prefix(kHeadSize + size);
  }
  return dictionaries;
}

}  // namespace keldb

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "utils/text/Strings.h"

namespace keldb {

// From names, kept in capitals, to numbers. Every operation on a table starts with such a look-up.
class NameIndex {
 public:
  // A name that is there already keeps its number.
  void Add(const std::string& capitals, int32_t number) { numbers_.try_emplace(capitals, number); }

  // -1 for an unknown name. One given in capitals, as most are, is found without a copy.
  int32_t Find(std::string_view name) const {
    auto found = numbers_.find(name);
    if (found == numbers_.end()) found = numbers_.find(ToUpper(name));
    return found == numbers_.end() ? -1 : found->second;
  }

 private:
  std::unordered_map<std::string, int32_t, HashExact, std::equal_to<>> numbers_;
};

}  // namespace keldb

#pragma once

#include <functional>
#include <map>

#include "utils/error/KelExcept.h"

namespace keldb {

// A std::map whose Get() raises KeMapExcept (kMissingObject) for a missing key.
template <class Key, class Value, class Compare = std::less<>>
class KeMap : public std::map<Key, Value, Compare> {
 public:
  using std::map<Key, Value, Compare>::map;

  Value& Get(const Key& key) { return Get(*this, key); }
  const Value& Get(const Key& key) const { return Get(*this, key); }

 private:
  static auto& Get(auto& self, const Key& key) {
    const auto entry = self.find(key);
    if (entry == self.end()) throw KeMapExcept();
    return entry->second;
  }
};

}  // namespace keldb

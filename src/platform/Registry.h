// Named settings in a tree of keys, shared by every process with the same home directory.
//
// The tree is the file registry.xml there. A key's path has '\' between its names, names match without regard to case,
// and texts are in code page 1250. A change replaces the file atomically, under a lock that keeps writers apart, so
// everything here is safe from any thread and process. A file that cannot be understood is never overwritten.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace keldb::platform {

struct RegistryValue {
  std::string name;
  std::variant<std::string, uint32_t> data;
};
using RegistryValues = std::vector<RegistryValue>;

// What is wrong with the registry's file, naming it, when it is there and cannot be read or parsed. Every call below
// takes such a file for an empty registry that cannot be changed.
std::optional<std::string> RegistryDamage();

// Nothing when there is no such key.
std::optional<RegistryValues> ReadRegistryKey(std::string_view path);

// The names of the key's subkeys, sorted.
std::vector<std::string> ListRegistryKeys(std::string_view path);

// Creates the key if need be and sets these values, all or none. Its other values stay.
[[nodiscard]] bool WriteRegistryKey(std::string_view path, const RegistryValues& values);

// Fails for a key that is missing or has subkeys.
[[nodiscard]] bool DeleteRegistryKey(std::string_view path);

}  // namespace keldb::platform

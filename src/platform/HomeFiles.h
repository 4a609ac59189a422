// The names of the files that a home directory keeps for the server and its command, beside its databases' folders.
#pragma once

#include <array>
#include <string_view>

namespace keldb::platform {

inline constexpr std::string_view kServerSettingsFile = "diruzi.xml";
inline constexpr std::string_view kRegistryFile = "registry.xml";
inline constexpr std::string_view kRegistryLockFile = "registry.lock";
inline constexpr std::string_view kCharacterTableFile = "kelsrvctb.xml";
inline constexpr std::string_view kSocketFile = "keldb.sock";
inline constexpr std::string_view kHomeLockFile = "keldb.lock";

// A file of one of these names, wherever it lies, can be taken for a part of a home: the settings' name marks a home
// to the check that keeps one home out of another's folders.
inline constexpr std::array kHomeFileNames = {kServerSettingsFile, kRegistryFile, kRegistryLockFile,
                                              kCharacterTableFile, kSocketFile,   kHomeLockFile};

}  // namespace keldb::platform

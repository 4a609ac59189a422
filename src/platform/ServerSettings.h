// The server's parameters: diruzi.xml in a home directory, as the server and the command both read it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/HomeFiles.h"

class TiXmlDocument;

namespace keldb::platform {

// Reads the file in `home` into `document`, as LoadXmlFile does, with the elements that every reader needs. Nothing
// when all is well; else what is wrong, naming the file. A file that names a folder in another home directory is
// refused too, naming both homes and what to do: a copy of a home names the original's folders until it is told its
// own, and would otherwise work on the original's databases. So is one that names a folder which is gone while the
// home has it below the same names, as a moved home does, which would make the old folders again; and one that puts a
// database's folder inside another's, naming both, since a drop or a restore of the one would delete the other's data.
std::optional<std::string> LoadServerSettings(std::string_view home, TiXmlDocument& document);

// The same for settings that are only looked at.
std::optional<std::string> ServerSettingsDamage(std::string_view home);

}  // namespace keldb::platform

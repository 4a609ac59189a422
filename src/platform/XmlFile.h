// The settings files in XML: the registry and the server's parameters.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

class TiXmlDocument;

namespace keldb::platform {

enum class XmlEncoding { kUtf8, kSingleByte };

// Reads and parses the file at `path` into `document`, and looks for each of `required`, a path of element names
// separated by '/' from the document down. Nothing when all is well; else what is wrong, after the path: that the file
// cannot be read and why, where it is not well-formed, or which element it lacks.
std::optional<std::string> LoadXmlFile(const std::string& path, TiXmlDocument& document, XmlEncoding encoding,
                                       std::initializer_list<std::string_view> required);

// The same for a file that is only looked at.
std::optional<std::string> XmlFileDamage(const std::string& path, XmlEncoding encoding,
                                         std::initializer_list<std::string_view> required);

}  // namespace keldb::platform

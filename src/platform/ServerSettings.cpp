#include "platform/ServerSettings.h"

#include <tinyxml.h>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/XmlFile.h"

namespace keldb::platform {
namespace {

// The home directory other than `home` in which `path` lies: the nearest folder above it that holds a settings file.
std::optional<std::string> OtherHomeHolding(std::string_view home, std::string_view path) {
  // The settings that a home writes start with the home as it was given, which spares the look at the disk.
  if (path.empty() || !IsSeparator(path.front()) || path.starts_with(home) || IsWithin(home, path)) return std::nullopt;
  for (std::string folder = CanonicalPath(path); !folder.empty(); folder.resize(folder.find_last_of('/'))) {
    if (IsFile(JoinPath(folder, kServerSettingsFile))) return folder + '/';
  }
  return std::nullopt;
}

// Where an attribute of the file names a folder of another home, what is wrong and what to do.
std::optional<std::string> ForeignFolder(std::string_view home, const std::string& path, const TiXmlElement& element) {
  for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    const std::optional<std::string> other = OtherHomeHolding(home, std::string(attribute->Value()));
    if (!other) continue;
    return path + " names " + attribute->Name() + "=\"" + attribute->Value() + "\" in <" + element.ValueStr() +
           ">, which lies in the home directory " + *other +
           ": a home works only on its own folders, and this one would write into that one's databases. In a "
           "copied or moved home, replace " +
           *other + " by " + std::string(home) + " throughout " + path + ", with no server running in either";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> LoadServerSettings(std::string_view home, TiXmlDocument& document) {
  const std::string path = JoinPath(home, kServerSettingsFile);
  if (std::optional<std::string> damage =
          LoadXmlFile(path, document, XmlEncoding::kSingleByte, {"serverparams/diruzi", "serverparams/databases"})) {
    return damage;
  }
  const TiXmlHandle root = TiXmlHandle(&document).FirstChildElement("serverparams");
  std::optional<std::string> foreign = ForeignFolder(home, path, *root.FirstChildElement("diruzi").ToElement());
  for (const TiXmlElement* database = root.FirstChildElement("databases").FirstChildElement().ToElement();
       database != nullptr && !foreign; database = database->NextSiblingElement()) {
    foreign = ForeignFolder(home, path, *database);
  }
  return foreign;
}

std::optional<std::string> ServerSettingsDamage(std::string_view home) {
  TiXmlDocument document;
  return LoadServerSettings(home, document);
}

}  // namespace keldb::platform

#include "platform/ServerSettings.h"

#include <tinyxml.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/Ascii.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/XmlFile.h"

namespace keldb::platform {
namespace {

// The attributes that name a database's folders; a drop or a restore deletes all that they hold.
constexpr std::array kDatabaseFolders = {std::string_view("regdbpath"), std::string_view("archivepath")};

bool NamesFolder(std::string_view value) { return !value.empty() && IsSeparator(value.front()); }

std::string ParentOf(const std::string& folder) { return folder.substr(0, folder.find_last_of('/')); }

// The home directory other than `home` in which `path` lies: the nearest folder above it that holds a settings file.
// The folder that `path` names is never one: a home keeps its databases in folders below it, and a file in a
// database's folder, which a client may name, only bears the settings' name.
std::optional<std::string> OtherHomeHolding(std::string_view home, std::string_view path) {
  // The settings that a home writes start with the home as it was given, which spares the look at the disk.
  if (!NamesFolder(path) || path.starts_with(home) || IsWithin(home, path)) return std::nullopt;
  for (std::string folder = ParentOf(CanonicalPath(path)); !folder.empty(); folder = ParentOf(folder)) {
    if (IsFile(JoinPath(folder, kServerSettingsFile))) return folder + '/';
  }
  return std::nullopt;
}

// Where `path` is gone but this home has what it named below the same names: the home was moved, and `path` still
// names the folder as it was. What the path named in the home, with its trailing separator.
std::optional<std::string> MovedFolder(std::string_view home, std::string_view path) {
  if (!NamesFolder(path) || path.starts_with(home) || Exists(path)) return std::nullopt;
  const std::string spelt(path);
  for (size_t at = spelt.find_first_of(kSeparators, 1); at != std::string::npos;
       at = spelt.find_first_of(kSeparators, at + 1)) {
    const std::string_view below = std::string_view(spelt).substr(at + 1);
    if (below.find_first_not_of(kSeparators) == std::string_view::npos) break;
    if (const std::string here = JoinPath(home, below); IsFolder(here)) return here;
  }
  return std::nullopt;
}

std::string Naming(const TiXmlAttribute& attribute, const TiXmlElement& element) {
  return std::string(attribute.Name()) + "=\"" + attribute.Value() + "\" in <" + element.ValueStr() + ">";
}

// Where an attribute of the file names a folder of another home, or of this home before it was moved, what is wrong
// and what to do.
std::optional<std::string> ForeignFolder(std::string_view home, const std::string& path, const TiXmlElement& element) {
  for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
       attribute = attribute->Next()) {
    if (const std::optional<std::string> other = OtherHomeHolding(home, attribute->Value())) {
      return path + " names " + Naming(*attribute, element) + ", which lies in the home directory " + *other +
             ": a home works only on its own folders, and this one would write into that one's databases. In a "
             "copied or moved home, replace " +
             *other + " by " + std::string(home) + " throughout " + path + ", with no server running in either";
    }
    if (const std::optional<std::string> moved = MovedFolder(home, attribute->Value())) {
      return path + " names " + Naming(*attribute, element) + ", which is not there, while this home has " + *moved +
             ": a moved home names its old folders until it is told its own, and would make them again. Replace "
             "the old home's path by " +
             std::string(home) + " throughout " + path + ", with no server running";
    }
  }
  return std::nullopt;
}

struct DatabaseFolder {
  const TiXmlElement* database;
  const TiXmlAttribute* attribute;
  std::string canonical;
};

bool Holds(const DatabaseFolder& outer, const DatabaseFolder& inner) {
  const std::string folder = Folded(outer.canonical) + '/';
  return (Folded(inner.canonical) + '/').starts_with(folder);
}

// The folders that the databases' attributes name, as far as they can name one.
std::vector<DatabaseFolder> DatabaseFoldersOf(const TiXmlElement& databases) {
  const auto isFolderKey = [](const char* name) {
    return std::ranges::any_of(kDatabaseFolders, [name](std::string_view key) { return EqualsNoCase(key, name); });
  };
  std::vector<DatabaseFolder> folders;
  for (const TiXmlElement* database = databases.FirstChildElement(); database != nullptr;
       database = database->NextSiblingElement()) {
    for (const TiXmlAttribute* attribute = database->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
      if (!isFolderKey(attribute->Name()) || !NamesFolder(attribute->Value())) continue;
      if (std::string canonical = CanonicalPath(attribute->Value()); !canonical.empty()) {
        folders.push_back({database, attribute, std::move(canonical)});
      }
    }
  }
  return folders;
}

// Two databases' archives may share a folder, since their files are named after them, and two names of one data
// folder are one database under both. Any other folder that holds a data folder, or lies in one, would lose its
// content to a drop or a restore of the other database.
bool Endangers(const DatabaseFolder& outer, const DatabaseFolder& inner) {
  const bool innerData = EqualsNoCase(inner.attribute->Name(), kDatabaseFolders[0]);
  const bool outerData = EqualsNoCase(outer.attribute->Name(), kDatabaseFolders[0]);
  const bool sameDatabase = innerData && outerData && EqualsNoCase(inner.canonical, outer.canonical);
  return outer.database != inner.database && (innerData || outerData) && !sameDatabase && Holds(outer, inner);
}

// Where two databases share a folder, what is wrong and what to do.
std::optional<std::string> SharedFolder(const std::string& path, const TiXmlElement& databases) {
  const std::vector<DatabaseFolder> folders = DatabaseFoldersOf(databases);
  for (const DatabaseFolder& outer : folders) {
    for (const DatabaseFolder& inner : folders) {
      if (!Endangers(outer, inner)) continue;
      return path + " names " + Naming(*inner.attribute, *inner.database) + ", which lies in " +
             Naming(*outer.attribute, *outer.database) +
             ": a drop or a restore of either would delete the other's data. Give each database folders of its own "
             "in " +
             path + ", with no server running";
    }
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
  const TiXmlElement& databases = *root.FirstChildElement("databases").ToElement();
  for (const TiXmlElement* database = databases.FirstChildElement(); database != nullptr && !foreign;
       database = database->NextSiblingElement()) {
    foreign = ForeignFolder(home, path, *database);
  }
  return foreign ? foreign : SharedFolder(path, databases);
}

std::optional<std::string> ServerSettingsDamage(std::string_view home) {
  TiXmlDocument document;
  return LoadServerSettings(home, document);
}

}  // namespace keldb::platform

#include "platform/XmlFile.h"

#include <tinyxml.h>

#include <algorithm>

#include "platform/File.h"
#include "platform/SystemError.h"

namespace keldb::platform {

std::optional<std::string> LoadXmlFile(const std::string& path, TiXmlDocument& document, XmlEncoding encoding,
                                       std::initializer_list<std::string_view> required) {
  const std::optional<std::string> content = ReadFile(path);
  if (!content) return path + " cannot be read: " + std::string(ErrorText(LastError()));
  document.Parse(content->c_str(), nullptr,
                 encoding == XmlEncoding::kUtf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY);
  if (document.Error()) {
    return path + " is damaged: " + document.ErrorDesc() + " at line " + std::to_string(document.ErrorRow()) +
           ", column " + std::to_string(document.ErrorCol());
  }
  for (std::string_view rest : required) {
    const TiXmlNode* parent = &document;
    while (!rest.empty()) {
      const std::string name(rest.substr(0, rest.find('/')));
      rest.remove_prefix(std::min(name.size() + 1, rest.size()));
      const TiXmlElement* element = parent->FirstChildElement(name);
      if (element == nullptr) {
        const std::string where = parent == &document ? "" : " in <" + std::string(parent->Value()) + ">";
        return path + " is damaged: it has no <" + name + "> element" + where;
      }
      parent = element;
    }
  }
  return std::nullopt;
}

std::optional<std::string> XmlFileDamage(const std::string& path, XmlEncoding encoding,
                                         std::initializer_list<std::string_view> required) {
  TiXmlDocument document;
  return LoadXmlFile(path, document, encoding, required);
}

}  // namespace keldb::platform

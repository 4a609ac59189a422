#include "dictionary/CharacterTableList.h"

#include <tinyxml.h>

#include "utils/text/Strings.h"

namespace keldb {

std::optional<std::map<std::string, std::string>> ParseCharacterTableList(const std::string& xml) {
  TiXmlDocument document;
  document.Parse(xml.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  if (document.Error()) return std::nullopt;
  const TiXmlElement* entry = TiXmlHandle(&document).FirstChild("ctblist").FirstChild("ctb").ToElement();
  if (entry == nullptr) return std::nullopt;
  std::map<std::string, std::string> tables;
  for (; entry != nullptr; entry = entry->NextSiblingElement()) {
    const char* language = entry->Attribute("lng");
    const char* text = entry->GetText();
    if (language != nullptr && *language != '\0' && text != nullptr && *text != '\0') {
      tables[language] = ReplaceStr(text, "<br>", "\r\n");
    }
  }
  return tables;
}

}  // namespace keldb

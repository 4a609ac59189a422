#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace keldb {

// The character tables that a new database can be given, by language code, as kelsrvctb.xml lists them: each the
// content of a rirer.ctb, with "<br>" read as a line end. Nothing when the text is no such list. Entries without a
// code or a table are left out.
std::optional<std::map<std::string, std::string>> ParseCharacterTableList(const std::string& xml);

}  // namespace keldb

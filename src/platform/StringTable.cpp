/*
 * Parses lines of a number and a text into a map on the first lookup, and answers from that map
 * from then on. The file is converted as a whole before it is split, so if the conversion yields
 * nothing, the table is empty and no number is found.
 */
#include "platform/StringTable.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>

#include "platform/CodePage.h"
#include "platform/Immortal.h"

namespace keldb::resources {

std::string_view StringTableFile();

}  // namespace keldb::resources

namespace keldb::platform {
namespace {

std::string Unescape(std::string_view text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      result += text[++i] == 'r' ? '\r' : '\n';
    } else {
      result += text[i];
    }
  }
  return result;
}

std::map<uint32_t, std::string> ReadTable() {
  std::map<uint32_t, std::string> table;
  const std::string file = Utf8ToCp1250(resources::StringTableFile()).value_or("");
  for (std::string_view rest = file; !rest.empty();) {
    const std::string_view line = rest.substr(0, rest.find('\n'));
    // The last line may lack its line feed; skipping one more character would then run past the
    // end.
    rest.remove_prefix(std::min(line.size() + 1, rest.size()));
    uint32_t id = 0;
    const auto [idEnd, error] = std::from_chars(line.data(), line.data() + line.size(), id);
    if (error != std::errc()) continue;
    // Skips the one character after the number: in "12 Hello" the text starts at 3. A bare "12"
    // gives an empty text.
    table[id] = Unescape(line.substr(std::min<size_t>(idEnd - line.data() + 1, line.size())));
  }
  return table;
}

}  // namespace

std::optional<std::string_view> FindString(uint32_t id) {
  static const Immortal<std::map<uint32_t, std::string>> table(ReadTable());
  const auto entry = table->find(id);
  if (entry == table->end()) return std::nullopt;
  return entry->second;
}

}  // namespace keldb::platform

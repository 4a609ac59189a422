// Why a table is unknown when a tablespace of the database could not be opened.
#include <map>
#include <string>
#include <vector>

#include "tablelib/DbDescMap.h"
#include "tablelib/DictionaryBlock.h"
#include "tablelib/ServerCall.h"
#include "utils/container/Bytes.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Strings.h"
#include "utils/text/TextField.h"

namespace keldb {
namespace {

// The dictionaries of the slot's database, by their names in capitals; none when they cannot be had.
std::map<std::string, std::string, std::less<>> ReadDictionaries(SrvSlot slot) {
  const FunctionLoader& server = ServerFunctions();
  SrvUserInfo user{};
  ServerBlock block;
  uint32_t size = 0;
  std::map<std::string, std::string, std::less<>> dictionaries;
  // A library that lacks either function, or a failed call, gives an empty map. MayHold then takes
  // every tablespace as a possible holder.
  if (!server.pfGetUserInfo || !server.pfGetAllBinaryDescriptor || server.pfGetUserInfo(slot, &user) != kOk) {
    return dictionaries;
  }
  const std::string database(ReadTextField(user.alias));
  if (server.pfGetAllBinaryDescriptor(slot, database.c_str(), block.out(), &size) != kOk) return dictionaries;
  for (const NamedDictionary& dictionary : SplitDictionaryBlock(AsText(block.View(size)))) {
    dictionaries.emplace(ToUpper(dictionary.name), dictionary.image);
  }
  return dictionaries;
}

// False only when the dictionary is read and has no such table.
bool MayHold(const std::map<std::string, std::string, std::less<>>& dictionaries, const std::string& tablespace,
             std::string_view table) {
  const auto dictionary = dictionaries.find(tablespace);
  if (dictionary == dictionaries.end()) return true;
  try {
    DbDesc description;
    // The number -1 is enough, because this description only answers whether it has the table and
    // makes no server call.
    description.LoadFromImage(dictionary->second, tablespace, -1);
    return description.HasTable(table);
  } catch (const DbDescError&) {
    return true;
  }
}

}  // namespace

DbDescMap::Refusal DbDescMap::UnknownTable(std::string_view tablespace, std::string_view table) const {
  const std::string name = tablespace.empty() ? std::string(table) : std::string(tablespace) + '.' + std::string(table);
  std::vector<std::string> unopened;
  for (const auto& [each, code] : unopened_) {
    // Compared exactly, so `tablespace` has to come in capitals, as the pieces of SplitName do.
    if (tablespace.empty() || each == tablespace) unopened.push_back(each);
  }
  // Returns before the dictionaries are fetched, so a plainly unknown name costs no server call.
  if (unopened.empty()) return {name, kOk};

  const auto dictionaries = ReadDictionaries(handle_);
  Refusal refusal{{}, kOk};
  for (const std::string& each : unopened) {
    if (MayHold(dictionaries, each, table)) {
      // The first possible holder in name order gives the code; the words below still list all the
      // candidates.
      refusal.openCode = unopened_.find(each)->second;
      break;
    }
  }
  std::string names;
  std::string codes;
  // Names and codes are joined in the same order, so the second code belongs to the second name.
  for (const std::string& each : unopened) {
    const char* separator = names.empty() ? "" : ", ";
    names += separator + each;
    codes += separator + std::to_string(unopened_.find(each)->second);
  }
  // For table T with A refused by 10 and B by 11, this reads "T is in no open tablespace, and the
  // tablespaces A, B could not be opened (10, 11)" and then points to the log.
  refusal.words = name + " is in no open tablespace, and the tablespace" + (unopened.size() == 1 ? " " : "s ") + names +
                  " could not be opened (" + codes + "); the database log says why";
  return refusal;
}

}  // namespace keldb

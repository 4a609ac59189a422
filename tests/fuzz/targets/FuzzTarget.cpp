#include "fuzz/targets/FuzzTarget.h"

#include <stdexcept>

namespace keldb::test {

std::unique_ptr<FuzzTarget> MakeFuzzTarget(std::string_view name) {
  if (name == "sql") return MakeSqlTarget();
  if (name == "dictionary") return MakeDictionaryTarget();
  if (name == "archive") return MakeArchiveTarget();
  if (name == "message") return MakeMessageTarget();
  if (name == "damage") return MakeDamageTarget();
  throw std::invalid_argument("The targets are sql, dictionary, archive, message and damage.");
}

}  // namespace keldb::test

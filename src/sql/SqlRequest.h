#pragma once

#include <cstdint>

#include "keldb/keldb.h"

namespace keldb {

// What SrvSqlOperation is asked to do with a text. The server does it and weighs the parse it asks for, and the SQL
// object tells its observer of it: all of them read the numbers here.
enum class SqlRequest : uint32_t {
  kParse = KELDB_SQL_PARSE,             // Stores and parses the text, when there is one.
  kParseAgain = KELDB_SQL_PARSE_AGAIN,  // The same, or parses the stored text again when there is none.
  kStore = KELDB_SQL_STORE,             // Stores the text only.
};

}  // namespace keldb

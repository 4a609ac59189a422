#pragma once

#include <cstdint>

namespace keldb {

// What SrvSqlOperation is asked to do with a text. The server does it, the SQL object tells its observer of it, and
// the host weighs the text by it: all of them read the numbers here.
enum class SqlRequest : uint32_t {
  kParse = 71,       // Stores and parses the text, when there is one.
  kParseAgain = 72,  // The same, or parses the stored text again when there is none.
  kStore = 73,       // Stores the text only.
};

}  // namespace keldb

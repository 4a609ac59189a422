#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "utils/error/ResultCode.h"

namespace keldb::host {

// Why the server refused to convert a tablespace, as its report in the database's log gives it. The C interface
// carries only the code, and the log is the server's account's alone to read, so this is the cause for an
// administrator on that account.
class RestructureCause {
 public:
  // Notes where the log of the database in `directory` ends, before the conversion.
  explicit RestructureCause(std::string directory);

  // The argument of the server's report of `code` for `tablespace`, logged since, in the server's text: "NAME" or
  // "NAME: cause", say. Empty when the log cannot be read or holds no such report. It is the server's words, in which
  // a stored value stands only quoted, escaped as QuotedValue does.
  std::string Read(std::string_view tablespace, ResultCode code) const;

 private:
  std::string directory_;
  size_t start_;
};

}  // namespace keldb::host

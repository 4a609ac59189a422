#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace keldb::host {

// Where the log of the database in `directory` ends now; 0 when it cannot be read.
size_t LogEnd(const std::string& directory);

// Why the server refused to convert `tablespace`, as it logged from `start` on, in the server's text; empty when the
// log cannot be read or says nothing of it. The C interface carries only the code, and the log is the server's
// account's alone to read, so this is the cause for an administrator on that account.
std::string LoggedCause(const std::string& directory, size_t start, std::string_view tablespace);

}  // namespace keldb::host

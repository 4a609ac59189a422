#pragma once

#include <string_view>

#include "sql/parser/DavSqlToken.h"
#include "utils/error/KelExcept.h"

namespace keldb {

// An error whose message says where in the SQL text it arose.
class SqlError : public DbDescError {
 public:
  using DbDescError::DbDescError;
};

// Raises an SqlError whose one argument is the text behind the token's row and column.
[[noreturn]] void ThrowRowColumnError(CodeAt code, std::string_view text, Cursor token);

// Runs the action, and gives an error that has no row and column yet those of the token at which `cursor` then stands.
template <class Action>
void WithErrorPosition(const Cursor& cursor, Action action) {
  try {
    action();
  } catch (const SqlError&) {
    throw;
  } catch (const KelExceptBase& error) {
    ThrowRowColumnError(error.GetCode(), error.what(), cursor);
  }
}

}  // namespace keldb

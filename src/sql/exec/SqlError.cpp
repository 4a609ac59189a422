/*
 * Raises errors that open with a token's row and column; the token must not be null.
 */
#include "sql/exec/SqlError.h"

#include "utils/text/Format.h"

namespace keldb {

void ThrowRowColumnError(CodeAt code, std::string_view text, Cursor token) {
  Throw<SqlError>(code, FormatStr("Error in the row %i., column %i.: ", token->row, token->column).append(text));
}

}  // namespace keldb

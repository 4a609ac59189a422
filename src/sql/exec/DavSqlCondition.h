#pragma once

#include <string>

#include "sql/exec/Expression.h"
#include "sql/parser/DavSqlToken.h"
#include "sql/view/RowCondition.h"

namespace keldb {

// Names as the dictionary has them, in upper case.
struct SqlTableName {
  bool operator==(const SqlTableName&) const = default;

  std::string tablespace;
  std::string table;
};

struct SqlFieldName : SqlTableName {
  std::string field;
};

// One side of a condition: a field, or else a value.
struct DavSqlOperand : SqlFieldName {
  bool IsField() const { return !field.empty(); }

  Expression value;
  Cursor token = nullptr;  // The operand's first.
};

// One comparison of a WHERE or ON clause. Its left side is always a field.
struct DavSqlCondition {
  // Whether it compares two fields.
  bool IsLink() const { return right.IsField(); }

  DavSqlOperand left;
  CompareOp op = CompareOp::kEqual;
  Cursor opToken = nullptr;
  DavSqlOperand right;
  DavSqlOperand second;  // The upper bound of BETWEEN, whose bounds are always values.
};

}  // namespace keldb

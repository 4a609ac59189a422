#pragma once

#include <memory>
#include <string>
#include <vector>

#include "utils/error/ResultCode.h"

namespace keldb {

class DavView;

// One entry of a select list. The table and field are named as in the dictionary.
struct ResultColumn {
  // The heading: the alias when there is one.
  const std::string& Name() const { return alias.empty() ? field : alias; }

  // The column's value in the view's current row, as SQL writes it.
  std::string Read(DavView& view) const;

  std::string table;
  std::string field;
  std::string alias;
};

// What a statement leaves behind.
struct SqlResult {
  ResultCode code = kOk;
  std::string text;
  std::string status;
  std::string message;  // Of a failure, with which the text ends; empty after a success.
  std::vector<ResultColumn> columns;
  std::shared_ptr<DavView> view;  // Null when the statement names no table.
};

}  // namespace keldb

#include "tablelib/DavCursor.h"

#include "tablelib/DavTable.h"
#include "tablelib/DbDesc.h"
#include "utils/error/ResultCode.h"

namespace keldb {

DavCursor::DavCursor(const DavTable& table, std::string_view key)
    : DavCursor(table.GetDbDesc(), table.GetName(), key) {}

void DavCursor::Set(DbDesc* description, std::string_view table, std::string_view key) {
  SetDescription(description);
  tableName_ = table;
  keyName_ = key;
}

SrvResult DavCursor::Run(Step direction) {
  DbDesc& description = GetDescription();
  const std::string definedKey = description.GetDefinedKeyName(tableName_);
  const bool found = description.MoveByKey(direction, keyName_, tableName_);
  description.DefineKey(tableName_, definedKey);
  return found ? kOk : kNotFound;
}

SrvResult DavCursor::Operation(SrvHandleRecord& /*record*/) { return kOk; }

SrvResult DavCursor::Drop(int32_t /*id*/) { return kOk; }

}  // namespace keldb

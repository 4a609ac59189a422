#include "tablelib/DavBookmark.h"

#include "tablelib/DavTable.h"
#include "tablelib/DbDesc.h"
#include "utils/error/ResultCode.h"

namespace keldb {

DavBookmark::DavBookmark(const DavTable& table) : DavBookmark(table.GetDbDesc(), table.GetName()) {}

void DavBookmark::Create(DbDesc* description, std::string_view table) {
  SetDescription(description);
  tableName_ = table;
}

SrvResult DavBookmark::Goto() {
  if (GetHandle() == -1) return kBookmarkUnavailable;
  return GetDescription().BookmarkOperation(GetHandle(), DbDesc::BookmarkAction::kGoto);
}

SrvResult DavBookmark::Set() {
  if (GetHandle() == -1) return kBookmarkUnavailable;
  return GetDescription().BookmarkOperation(GetHandle(), DbDesc::BookmarkAction::kSet);
}

SrvResult DavBookmark::Operation(SrvHandleRecord& record) {
  return GetDescription().BookmarkCreate(record.id, tableName_);
}

SrvResult DavBookmark::Drop(int32_t id) { return GetDescription().BookmarkDrop(id); }

}  // namespace keldb

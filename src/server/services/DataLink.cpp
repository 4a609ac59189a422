#include "server/services/DataLink.h"

#include <utility>

#include "server/services/LinkPassword.h"
#include "server/services/SysDb.h"
#include "utils/error/KelExcept.h"

namespace keldb {

ResultCode DataLink::LoadLinks(SrvSlot slot) {
  slot_ = slot;
  links_.clear();
  try {
    SysDb sysDb(slot, SysDb::Transaction::kJoin);
    DavTable rows = sysDb.AllRows("DatabaseLink");
    while (rows.ListNext()) {
      links_.push_back({.id = rows.FieldByName("dbl_id").AsLong(),
                        .name = rows.FieldByName("dbl_name").AsString(),
                        .service = rows.FieldByName("dbl_service").AsString(),
                        .user = rows.FieldByName("dbl_user").AsString(),
                        .password = UnsealLinkPassword(rows.FieldByName("dbl_psw").AsString()),
                        .enabled = rows.FieldByName("dbl_enabled").AsLong() != 0});
    }
    return kOk;
  } catch (const KelExceptBase& error) {
    return error.GetCode();
  }
}

void DataLink::LoadDll() {
  if (library_) return;
  platform::LoadedModule library("KelDbLink.dll");
  if (!library) Throw(kFunctionUnavailable, "Module not found: keldblink.dll");

  const auto require = [&]<typename Function>(Function*& entry, const std::string& symbol) {
    entry = reinterpret_cast<Function*>(platform::FindSymbol(library.handle(), symbol));
    if (entry == nullptr) Throw(kFunctionUnavailable, "keldblink::" + symbol);
  };
  Entries entries;
  require(entries.create, "CreateLink");
  require(entries.destroy, "DestroyLink");
  require(entries.endTransaction, "EndTransactionLink");
  require(entries.beginTransaction, "BeginTransactionLink");
  require(entries.addElement, "AddElemLink");
  require(entries.getTransactionList, "GetTransactionListLink");
  entries_ = entries;
  library_ = std::move(library);
}

ResultCode DataLink::UnloadDll() {
  const ResultCode result = entries_.destroy == nullptr ? kOk : entries_.destroy(slot_);
  entries_ = {};
  library_ = {};
  return result;
}

}  // namespace keldb

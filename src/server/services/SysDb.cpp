#include "server/services/SysDb.h"

#include <utility>

#include "server/task/DavTask.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

// A second engine context for the user, with SYSDB open.
std::unique_ptr<DavTask> OpenStandIn(const SrvUserRecord& user) {
  auto task = std::make_unique<DavTask>();
  ThrowIfFailed(task->Open({.userIndex = user.slot,
                            .userId = user.internalId,
                            .dbPath = user.dbPath,
                            .lockManager = user.lmgrName,
                            .dbPages = user.dbPages,
                            .owlPages = user.owlPages}));
  ThrowIfFailed(task->OpenDb(kSysDbNumber, kSysDbName, DavTask::Dbo::kIgnore));
  return task;
}

}  // namespace

const DbStruct* OpenDictionary(const SrvUserRecord& user, int32_t db) {
  const DbDesc* description = user.engine->FindDbDesc(db);
  return description == nullptr ? nullptr : &description->dictionary();
}

bool IsSysDb(const DbStruct& dictionary) { return EqualsNoCase(dictionary.GetName(), kSysDbName); }

SysDb::SysDb(SrvSlot slot, Transaction transaction) : user_(slot) {
  if (!user_) Throw(user_.status() == kTimeout ? kTimeout : kNoSuchTask);
  const int32_t db = user_->engine->FindDbByName(kSysDbName);
  if (db < 0) Throw(kDatabaseClosed);

  std::unique_ptr<DavTask> standIn;
  if (transaction == Transaction::kStayOutside && user_->engine->TransactionState() == DavTask::TxState::kActive) {
    standIn = OpenStandIn(*user_);
  }
  ThrowIfFailed(standIn ? standIn->GetDbDesc(kSysDbNumber, description_) : user_->engine->GetDbDesc(db, description_));
  description_.SetUserHandle(slot);

  if (standIn) setAside_ = ExchangeEngine(*user_, std::move(standIn));
  wasLockFree_ = user_->engine->lockFreeReads();
  user_->engine->SetLockFreeReads(true);
}

SysDb::~SysDb() {
  user_->engine->SetLockFreeReads(wasLockFree_);
  if (setAside_) ExchangeEngine(*user_, std::move(setAside_));
}

DavTable SysDb::AllRows(std::string_view name) {
  DavTable table = Table(name);
  table.FindList("");
  return table;
}

DavTable SysDb::RowsWhere(std::string_view name, std::string_view field, int32_t value) {
  DavTable table = Table(name);
  table.FieldByName(field).SetLong(value);
  table.FindList(field);
  return table;
}

void SysDb::InOneTransaction(const std::function<void()>& work) {
  DavTask& engine = *user_->engine;
  ThrowIfFailed(engine.BeginTransaction("", {}));
  ScopeGuard abort([&] { engine.EndTransaction(DavTask::TxEnd::kAbort); });
  work();
  abort.Dismiss();
  ThrowIfFailed(engine.EndTransaction(DavTask::TxEnd::kCommit));
}

DbDescMap SysDb::ReadTablespaces() const {
  DbDescMap map;
  map.SetHandle(user_->slot);
  map.ReadTablespaces();
  return map;
}

}  // namespace keldb

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "server/services/ServerAccess.h"
#include "server/session/UserTable.h"
#include "tablelib/DavTable.h"
#include "tablelib/DbDesc.h"
#include "tablelib/DbDescMap.h"

namespace keldb {

// The dictionary that the user has open under this number, or null. Clients choose the numbers, so only the dictionary
// says what a request touches.
const DbStruct* OpenDictionary(const SrvUserRecord& user, int32_t db);

bool IsSysDb(const DbStruct& dictionary);

// The system database as the server itself reaches it through a slot, for the length of a scope.
//
// It holds the slot's lock, so that its finds and writes are not mixed with those of another thread on the slot. Its
// requests need no rights. Its reads take no engine lock: they see what is committed and never wait for a transaction,
// which may well be that of the user who is being served.
class SysDb {
 public:
  // What to do when the slot is inside a transaction.
  enum class Transaction {
    kJoin,
    // For a service session's slot, which the jobs share. What a job has not committed must not be believed, and a
    // reserved block of a sequence must not be lost when the job aborts.
    kStayOutside,
  };

  // Throws DbDescError: kNoSuchTask when the slot is not active, kDatabaseClosed when it does not have SYSDB open.
  explicit SysDb(SrvSlot slot, Transaction transaction = Transaction::kStayOutside);
  ~SysDb();
  SysDb(const SysDb&) = delete;
  SysDb& operator=(const SysDb&) = delete;

  // The tables live on this object's description.
  DavTable Table(std::string_view name) { return {&description_, name}; }

  // The table with all its rows in its list, ready for ListNext.
  DavTable AllRows(std::string_view name);

  // The same for the rows in which a field has a value.
  DavTable RowsWhere(std::string_view name, std::string_view field, int32_t value);

  // Opens every registered tablespace for the slot.
  DbDescMap ReadTablespaces() const;

  // Runs `work` in one transaction of the slot's engine context, which commits when it returns and aborts when it
  // throws. Unlike a client's transaction this needs no service session, so it serves one that is still opening.
  void InOneTransaction(const std::function<void()>& work);

 private:
  SlotLock user_;
  ServerAccess access_;
  std::unique_ptr<DavTask> setAside_;  // The slot's own engine context, while a temporary one stands in for it.
  bool wasLockFree_ = false;
  DbDesc description_;
};

}  // namespace keldb

#pragma once

#include <cstdint>
#include <string_view>

#include "keldb/keldb.h"
#include "platform/Module.h"

namespace keldb {

// What every entry of the function table has, whatever its signature.
class ServerEntryBase {
 public:
  // `symbol` is the export to bind to; an entry without one stays empty.
  constexpr explicit ServerEntryBase(const char* name, const char* symbol = nullptr) : name_(name), symbol_(symbol) {}

  explicit operator bool() const { return address_ != nullptr; }

  // Throws DbDescError 10038, with the entry's name as its argument, when the entry is empty.
  void Require() const {
    if (address_ == nullptr) ThrowEmpty();
  }

 protected:
  void* address() const { return address_; }
  void SetAddress(void* address) { address_ = address; }

 private:
  friend class FunctionLoader;

  [[noreturn]] void ThrowEmpty() const;

  const char* name_;
  const char* symbol_;
  void* address_ = nullptr;
};

template <typename Signature>
class ServerEntry;

// One export of the server, called like the export itself. Calling an empty entry throws as Require does.
template <typename Result, typename... Args>
class ServerEntry<Result(Args...)> : public ServerEntryBase {
 public:
  using ServerEntryBase::ServerEntryBase;

  Result operator()(Args... args) const {
    Require();
    return reinterpret_cast<Result (*)(Args...)>(address())(args...);
  }

  // Puts a function of the program's own in the export's place, until the table is bound again.
  void Bind(Result (*function)(Args...)) { SetAddress(reinterpret_cast<void*>(function)); }
};

// The server function table. The table library, the SQL engine and the services reach the server only through it, so
// the same code runs inside the server, where the table is bound to the server's own exports, and in a client program,
// where it is bound to the client library.
//
// Threads read the table without a lock: bind it before they start.
class FunctionLoader {
 public:
  constexpr FunctionLoader() = default;
  ~FunctionLoader() { Clear(); }
  FunctionLoader(const FunctionLoader&) = delete;
  FunctionLoader& operator=(const FunctionLoader&) = delete;

  // Binds every entry to the module's export; one that the module lacks becomes empty. The module stays the caller's.
  void Resolve(platform::ModuleHandle module);

  // Loads the client library and binds to it, and makes this process a client of the server: its home directory is
  // then the server's (platform::BecomeClientOfServer). When it cannot be loaded, the table stays as it was.
  void LoadClient();

  // Whether the table holds a module that it loaded itself.
  bool IsLoaded() const { return static_cast<bool>(ownModule_); }

  // Empties every entry and frees the table's own module.
  void Clear();

  ServerEntry<decltype(SrvFreePtr)> pfFreePtr{"pfFreePtr", "SrvFreePtr"};
  ServerEntry<decltype(SrvCreateDbHandler)> pfCreateDbHandler{"pfCreateDbHandler", "SrvCreateDbHandler"};
  ServerEntry<decltype(SrvInitUserEx)> pfInitUserEx{"pfInitUserEx", "SrvInitUserEx"};
  ServerEntry<decltype(SrvSetCode)> pfSetCode{"pfSetCode", "SrvSetCode"};
  ServerEntry<decltype(SrvFreeDbHandler)> pfFreeDbHandler{"pfFreeDbHandler", "SrvFreeDbHandler"};
  ServerEntry<decltype(SrvArchiveDb)> pfArchiveDb{"pfArchiveDb", "SrvArchiveDb"};
  ServerEntry<decltype(SrvRestoreArchive)> pfRestoreArchive{"pfRestoreArchive", "SrvRestoreArchive"};
  ServerEntry<decltype(SrvCreateDatabase)> pfCreateDatabase{"pfCreateDatabase", "SrvCreateDatabase"};
  ServerEntry<decltype(SrvCreateDatabaseEx)> pfCreateDatabaseEx{"pfCreateDatabaseEx", "SrvCreateDatabaseEx"};
  ServerEntry<decltype(SrvConnect)> pfConnect{"pfConnect", "SrvConnect"};
  ServerEntry<decltype(SrvDropDatabase)> pfDropDatabase{"pfDropDatabase", "SrvDropDatabase"};
  ServerEntry<decltype(SrvCreateTablespace)> pfCreateTablespace{"pfCreateTablespace", "SrvCreateTablespace"};
  ServerEntry<decltype(SrvReindex)> pfReindex{"pfReindex", "SrvReindex"};
  ServerEntry<decltype(SrvGetServiceNames)> pfGetServiceNames{"pfGetServiceNames", "SrvGetServiceNames"};
  ServerEntry<decltype(SrvFindRecNext)> pfFindRecNext{"pfFindRecNext", "SrvFindRecNext"};
  ServerEntry<decltype(SrvFindRecPrev)> pfFindRecPrev{"pfFindRecPrev", "SrvFindRecPrev"};
  ServerEntry<decltype(SrvStepToRelative)> pfStepToRelative{"pfStepToRelative", "SrvStepToRelative"};
  ServerEntry<decltype(SrvReadCurrentRec)> pfReadCurrentRec{"pfReadCurrentRec", "SrvReadCurrentRec"};
  ServerEntry<decltype(SrvSetEventPtr)> pfSetEventPtr{"pfSetEventPtr", "SrvSetEventPtr"};
  ServerEntry<decltype(SrvSetEventCookie)> pfSetEventCookie{"pfSetEventCookie", "SrvSetEventCookie"};
  ServerEntry<decltype(SrvSqlGetResult)> pfSqlGetResult{"pfSqlGetResult", "SrvSqlGetResult"};
  ServerEntry<decltype(SrvSqlGetResultText)> pfSqlGetResultText{"pfSqlGetResultText", "SrvSqlGetResultText"};
  ServerEntry<decltype(SrvOpenExtPackage)> pfOpenExtPackage{"pfOpenExtPackage", "SrvOpenExtPackage"};
  ServerEntry<decltype(SrvCloseExtPackage)> pfCloseExtPackage{"pfCloseExtPackage", "SrvCloseExtPackage"};
  ServerEntry<decltype(SrvCallExtFnc)> pfCallExtFnc{"pfCallExtFnc", "SrvCallExtFnc"};
  ServerEntry<decltype(SrvCloseDb)> pfCloseDb{"pfCloseDb", "SrvCloseDb"};
  ServerEntry<decltype(SrvOpenDbEx)> pfOpenDbEx{"pfOpenDbEx", "SrvOpenDbEx"};
  ServerEntry<decltype(SrvOpenDbExA)> pfOpenDbExA{"pfOpenDbExA", "SrvOpenDbExA"};
  ServerEntry<decltype(SrvGetKelVersion)> pfGetKelVersion{"pfGetKelVersion", "SrvGetKelVersion"};
  ServerEntry<decltype(SrvGetDbDescription)> pfGetDbDescription{"pfGetDbDescription", "SrvGetDbDescription"};
  ServerEntry<decltype(SrvBeginTransaction)> pfBeginTransaction{"pfBeginTransaction", "SrvBeginTransaction"};
  ServerEntry<decltype(SrvAddToTransaction)> pfAddToTransaction{"pfAddToTransaction", "SrvAddToTransaction"};
  ServerEntry<decltype(SrvEndTransaction)> pfEndTransaction{"pfEndTransaction", "SrvEndTransaction"};
  ServerEntry<decltype(SrvGetServerParam)> pfGetServerParam{"pfGetServerParam", "SrvGetServerParam"};
  ServerEntry<decltype(SrvFindBlob)> pfFindBlob{"pfFindBlob", "SrvFindBlob"};
  ServerEntry<decltype(SrvNewBlob)> pfNewBlob{"pfNewBlob", "SrvNewBlob"};
  ServerEntry<decltype(SrvDelBlob)> pfDelBlob{"pfDelBlob", "SrvDelBlob"};
  ServerEntry<decltype(SrvFirstRec)> pfFirstRec{"pfFirstRec", "SrvFirstRec"};
  ServerEntry<decltype(SrvPrevRec)> pfPrevRec{"pfPrevRec", "SrvPrevRec"};
  ServerEntry<decltype(SrvNextRec)> pfNextRec{"pfNextRec", "SrvNextRec"};
  ServerEntry<decltype(SrvLastRec)> pfLastRec{"pfLastRec", "SrvLastRec"};
  ServerEntry<decltype(SrvDefineKey)> pfDefineKey{"pfDefineKey", "SrvDefineKey"};
  ServerEntry<decltype(SrvFindRec)> pfFindRec{"pfFindRec", "SrvFindRec"};
  ServerEntry<decltype(SrvNewRec)> pfNewRec{"pfNewRec", "SrvNewRec"};
  ServerEntry<decltype(SrvModRec)> pfModRec{"pfModRec", "SrvModRec"};
  ServerEntry<decltype(SrvDelRec)> pfDelRec{"pfDelRec", "SrvDelRec"};
  ServerEntry<decltype(SrvFindData)> pfFindData{"pfFindData", "SrvFindData"};
  ServerEntry<decltype(SrvWriteData)> pfWriteData{"pfWriteData", "SrvWriteData"};
  ServerEntry<decltype(SrvLockRecord)> pfLockRecord{"pfLockRecord", "SrvLockRecord"};
  ServerEntry<decltype(SrvUnlockRecord)> pfUnlockRecord{"pfUnlockRecord", "SrvUnlockRecord"};
  ServerEntry<decltype(SrvWhoMadeLock)> pfWhoMadeLock{"pfWhoMadeLock", "SrvWhoMadeLock"};
  ServerEntry<decltype(SrvGetNextId)> pfGetNextId{"pfGetNextId", "SrvGetNextId"};
  ServerEntry<decltype(SrvGetServerTime)> pfGetServerTime{"pfGetServerTime", "SrvGetServerTime"};
  ServerEntry<decltype(SrvGetStatuses)> pfGetStatuses{"pfGetStatuses", "SrvGetStatuses"};
  ServerEntry<decltype(SrvRaimaStatistic)> pfRaimaStatistic{"pfRaimaStatistic", "SrvRaimaStatistic"};
  ServerEntry<decltype(SrvKillUser)> pfKillUser{"pfKillUser", "SrvKillUser"};
  ServerEntry<decltype(SrvGetCompanyDataFile)> pfGetCompanyDataFile{"pfGetCompanyDataFile", "SrvGetCompanyDataFile"};
  ServerEntry<decltype(SrvCursorCreate)> pfCursorCreate{"pfCursorCreate", "SrvCursorCreate"};
  ServerEntry<decltype(SrvCursorDrop)> pfCursorDrop{"pfCursorDrop", "SrvCursorDrop"};
  ServerEntry<decltype(SrvCursorOperation)> pfCursorOperation{"pfCursorOperation", "SrvCursorOperation"};
  ServerEntry<decltype(SrvBookmarkCreate)> pfBookmarkCreate{"pfBookmarkCreate", "SrvBookmarkCreate"};
  ServerEntry<decltype(SrvBookmarkDrop)> pfBookmarkDrop{"pfBookmarkDrop", "SrvBookmarkDrop"};
  ServerEntry<decltype(SrvBookmarkOperation)> pfBookmarkOperation{"pfBookmarkOperation", "SrvBookmarkOperation"};
  ServerEntry<decltype(SrvGetCount)> pfGetCount{"pfGetCount", "SrvGetCount"};
  ServerEntry<decltype(SrvGetConditionedCount)> pfGetConditionedCount{"pfGetConditionedCount",
                                                                      "SrvGetConditionedCount"};
  ServerEntry<decltype(SrvFindList)> pfFindList{"pfFindList", "SrvFindList"};
  ServerEntry<decltype(SrvFindGreater)> pfFindGreater{"pfFindGreater", "SrvFindGreater"};
  ServerEntry<decltype(SrvFindLess)> pfFindLess{"pfFindLess", "SrvFindLess"};
  ServerEntry<decltype(SrvGetAllRec)> pfGetAllRec{"pfGetAllRec", "SrvGetAllRec"};
  ServerEntry<decltype(SrvFindListOr)> pfFindListOr{"pfFindListOr", "SrvFindListOr"};
  ServerEntry<decltype(SrvGetRecLocks)> pfGetLockList{"pfGetLockList", "SrvGetRecLocks"};
  ServerEntry<decltype(SrvGetV3FileInfo)> pfGetV3FileInfo{"pfGetV3FileInfo", "SrvGetV3FileInfo"};
  ServerEntry<decltype(SrvGetAllBinaryDescriptor)> pfGetAllBinaryDescriptor{"pfGetAllBinaryDescriptor",
                                                                            "SrvGetAllBinaryDescriptor"};
  ServerEntry<decltype(SrvRestructure)> pfRestructure{"pfRestructure", "SrvRestructure"};
  ServerEntry<decltype(SrvSetServerParam)> pfSetServerParam{"pfSetServerParam", "SrvSetServerParam"};
  ServerEntry<decltype(SrvLockRecords)> pfLockRecords{"pfLockRecords", "SrvLockRecords"};
  ServerEntry<decltype(SrvFindBetween)> pfFindBetween{"pfFindBetween", "SrvFindBetween"};
  ServerEntry<decltype(SrvTruncateFile)> pfTruncateFile{"pfTruncateFile", "SrvTruncateFile"};
  ServerEntry<decltype(SrvCreateBlobStream)> pfCreateBlobStream{"pfCreateBlobStream", "SrvCreateBlobStream"};
  ServerEntry<decltype(SrvWriteBlobStream)> pfWriteBlobStream{"pfWriteBlobStream", "SrvWriteBlobStream"};
  ServerEntry<decltype(SrvReadBlobStream)> pfReadBlobStream{"pfReadBlobStream", "SrvReadBlobStream"};
  ServerEntry<decltype(SrvCloseBlobStream)> pfCloseBlobStream{"pfCloseBlobStream", "SrvCloseBlobStream"};
  ServerEntry<decltype(SrvDestroyBlobStream)> pfDestroyBlobStream{"pfDestroyBlobStream", "SrvDestroyBlobStream"};
  ServerEntry<decltype(SrvGetUserInfo)> pfGetUserInfo{"pfGetUserInfo", "SrvGetUserInfo"};
  ServerEntry<decltype(SrvWriteDbLog)> pfWriteDbLog{"pfWriteDbLog", "SrvWriteDbLog"};

  // Calls that no keldb library exports. The first three share a name with an export that takes other arguments, so
  // they must never be bound to it.
  ServerEntry<SrvResult(SrvSlot)> pfReindexAll{"pfReindexAll"};
  ServerEntry<uint32_t(SrvSlot)> pfGetMaxuser{"pfGetMaxuser"};
  ServerEntry<SrvResult(SrvSlot, const char*, uint32_t, SrvWord)> pfSqlOperation{"pfSqlOperation"};
  ServerEntry<SrvResult(SrvSlot, const SrvUserInfo*)> pfSetUserInfo{"pfSetUserInfo", "SrvSetUserInfo"};
  ServerEntry<SrvResult(const char* text, uint32_t length)> pfServerLog{"pfServerLog", "SrvServerLog"};

 private:
  platform::LoadedModule ownModule_;
};

// The one table of this program or library: `ServerFunctions().pfFindRec(slot, db, recType, size, &record)`.
inline FunctionLoader& ServerFunctions() {
  static constinit FunctionLoader table;
  return table;
}

// Makes the named locale the current one. Throws DbDescError when there is no such locale.
void SetProgramLocale(std::string_view name);

}  // namespace keldb

#include "tablelib/FunctionLoader.h"

#include <initializer_list>
#include <utility>

#include "platform/Locale.h"
#include "platform/Settings.h"
#include "utils/error/KelExcept.h"

namespace keldb {

void ServerEntryBase::ThrowEmpty() const { Throw(kFunctionUnavailable, name_); }

void FunctionLoader::Resolve(platform::ModuleHandle module) {
  // clang-format off
  const std::initializer_list<ServerEntryBase*> entries = {
      &pfFreePtr, &pfCreateDbHandler, &pfInitUserEx, &pfSetCode, &pfFreeDbHandler, &pfArchiveDb, &pfRestoreArchive,
      &pfCreateDatabase, &pfCreateDatabaseEx, &pfConnect, &pfDropDatabase, &pfCreateTablespace, &pfReindex, &pfReindexAll,
      &pfGetServiceNames, &pfFindRecNext, &pfFindRecPrev, &pfStepToRelative, &pfReadCurrentRec, &pfSetEventPtr,
      &pfSetEventCookie, &pfSqlGetResult, &pfSqlGetResultText, &pfOpenExtPackage, &pfCloseExtPackage, &pfCallExtFnc,
      &pfCloseDb, &pfOpenDbEx, &pfOpenDbExA, &pfGetKelVersion, &pfGetDbDescription, &pfBeginTransaction,
      &pfAddToTransaction, &pfEndTransaction, &pfGetServerParam, &pfFindBlob, &pfNewBlob, &pfDelBlob, &pfFirstRec,
      &pfPrevRec, &pfNextRec, &pfLastRec, &pfDefineKey, &pfFindRec, &pfNewRec, &pfModRec, &pfDelRec, &pfFindData,
      &pfWriteData, &pfLockRecord, &pfUnlockRecord, &pfWhoMadeLock, &pfGetNextId, &pfGetServerTime, &pfGetStatuses,
      &pfRaimaStatistic, &pfKillUser, &pfGetMaxuser, &pfGetCompanyDataFile, &pfCursorCreate, &pfCursorDrop,
      &pfCursorOperation, &pfBookmarkCreate, &pfBookmarkDrop, &pfBookmarkOperation, &pfGetCount,
      &pfGetConditionedCount, &pfFindList, &pfFindGreater, &pfFindLess, &pfGetAllRec, &pfSqlOperation, &pfFindListOr,
      &pfGetLockList, &pfGetV3FileInfo, &pfGetAllBinaryDescriptor, &pfRestructure, &pfSetServerParam, &pfLockRecords,
      &pfSetUserInfo, &pfFindBetween, &pfTruncateFile, &pfServerLog, &pfCreateBlobStream, &pfWriteBlobStream,
      &pfReadBlobStream, &pfCloseBlobStream, &pfDestroyBlobStream, &pfGetUserInfo, &pfWriteDbLog};
  // clang-format on
  for (ServerEntryBase* entry : entries) {
    const bool bindable = module != platform::kNoModule && entry->symbol_ != nullptr;
    entry->address_ = bindable ? platform::FindSymbol(module, entry->symbol_) : nullptr;
  }
}

void FunctionLoader::LoadClient() {
  platform::LoadedModule client(platform::kClientModuleName);
  if (!client) return;
  Resolve(client.handle());
  ownModule_ = std::move(client);
  // The connection entries that name the server's databases are in its home directory.
  platform::BecomeClientOfServer();
}

void FunctionLoader::Clear() {
  Resolve(platform::kNoModule);
  ownModule_ = {};
}

void SetProgramLocale(std::string_view name) {
  const platform::Locale* locale = platform::FindLocale(name);
  if (locale == nullptr) Throw(kInvalidParameter, name);
  platform::SetCurrentLocale(*locale);
}

}  // namespace keldb

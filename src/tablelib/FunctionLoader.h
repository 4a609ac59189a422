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

// Every entry of the table: EXPORT(Name) binds pfName to the export SrvName, and CALL(name, symbol, signature) is a
// call that no keldb library exports under its signature. The first three of those share a name with an export that
// takes other arguments, so they must never be bound to it.
// clang-format off
#define KELDB_SERVER_ENTRIES(EXPORT, CALL)                                                                        \
  EXPORT(FreePtr) EXPORT(CreateDbHandler) EXPORT(InitUserEx) EXPORT(SetCode) EXPORT(FreeDbHandler)                \
  EXPORT(ArchiveDb) EXPORT(RestoreArchive) EXPORT(CreateDatabase) EXPORT(CreateDatabaseEx) EXPORT(Connect)        \
  EXPORT(DropDatabase) EXPORT(CreateTablespace) EXPORT(Reindex) EXPORT(GetServiceNames) EXPORT(FindRecNext)       \
  EXPORT(FindRecPrev) EXPORT(StepToRelative) EXPORT(ReadCurrentRec) EXPORT(SetEventPtr) EXPORT(SetEventCookie)    \
  EXPORT(SqlGetResult) EXPORT(SqlGetResultText) EXPORT(OpenExtPackage) EXPORT(CloseExtPackage)                    \
  EXPORT(CallExtFnc) EXPORT(CloseDb) EXPORT(OpenDbEx) EXPORT(OpenDbExA) EXPORT(GetKelVersion)                     \
  EXPORT(GetDbDescription) EXPORT(BeginTransaction) EXPORT(AddToTransaction) EXPORT(EndTransaction)               \
  EXPORT(GetServerParam) EXPORT(FindBlob) EXPORT(NewBlob) EXPORT(DelBlob) EXPORT(FirstRec) EXPORT(PrevRec)        \
  EXPORT(NextRec) EXPORT(LastRec) EXPORT(DefineKey) EXPORT(FindRec) EXPORT(NewRec) EXPORT(ModRec)                 \
  EXPORT(DelRec) EXPORT(FindData) EXPORT(WriteData) EXPORT(LockRecord) EXPORT(UnlockRecord) EXPORT(WhoMadeLock)   \
  EXPORT(GetNextId) EXPORT(GetServerTime) EXPORT(GetStatuses) EXPORT(RaimaStatistic) EXPORT(KillUser)             \
  EXPORT(GetCompanyDataFile) EXPORT(CursorCreate) EXPORT(CursorDrop) EXPORT(CursorOperation)                      \
  EXPORT(BookmarkCreate) EXPORT(BookmarkDrop) EXPORT(BookmarkOperation) EXPORT(GetCount)                          \
  EXPORT(GetConditionedCount) EXPORT(FindList) EXPORT(FindGreater) EXPORT(FindLess) EXPORT(GetAllRec)             \
  EXPORT(FindListOr) EXPORT(GetRecLocks) EXPORT(GetV3FileInfo) EXPORT(GetAllBinaryDescriptor)                     \
  EXPORT(Restructure) EXPORT(SetServerParam) EXPORT(LockRecords) EXPORT(FindBetween) EXPORT(TruncateFile)         \
  EXPORT(CreateBlobStream) EXPORT(WriteBlobStream) EXPORT(ReadBlobStream) EXPORT(CloseBlobStream)                 \
  EXPORT(DestroyBlobStream) EXPORT(GetUserInfo) EXPORT(WriteDbLog)                                                \
  CALL(pfReindexAll, nullptr, SrvResult(SrvSlot))                                                                 \
  CALL(pfGetMaxuser, nullptr, uint32_t(SrvSlot))                                                                  \
  CALL(pfSqlOperation, nullptr, SrvResult(SrvSlot, const char*, uint32_t, SrvWord))                               \
  CALL(pfSetUserInfo, "SrvSetUserInfo", SrvResult(SrvSlot, const SrvUserInfo*))                                   \
  CALL(pfServerLog, "SrvServerLog", SrvResult(const char* text, uint32_t length))
// clang-format on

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

#define KELDB_EXPORT_ENTRY(name) ServerEntry<decltype(Srv##name)> pf##name{"pf" #name, "Srv" #name};
#define KELDB_CALL_ENTRY(name, symbol, ...) ServerEntry<__VA_ARGS__> name{#name, symbol};
  KELDB_SERVER_ENTRIES(KELDB_EXPORT_ENTRY, KELDB_CALL_ENTRY)
#undef KELDB_EXPORT_ENTRY
#undef KELDB_CALL_ENTRY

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

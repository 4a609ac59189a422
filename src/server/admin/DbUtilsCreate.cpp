// Creating a database.

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "dictionary/CharacterTableList.h"
#include "dictionary/KelCountryTable.h"
#include "keldb/keldb.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/HomeFiles.h"
#include "platform/Path.h"
#include "platform/Settings.h"
#include "server/admin/AdminLock.h"
#include "server/admin/BinaryResource.h"
#include "server/admin/CreationMark.h"
#include "server/admin/DbUtils.h"
#include "server/admin/ExclusiveTablespace.h"
#include "server/admin/TablespaceRows.h"
#include "server/services/CreateDbScripts.h"
#include "server/services/ServiceSession.h"
#include "server/session/Databases.h"
#include "server/session/Log.h"
#include "server/session/Login.h"
#include "server/session/ServerState.h"
#include "server/session/SrvParamFile.h"
#include "sql/DavFileImport.h"
#include "tablelib/DatabaseName.h"
#include "tablelib/DbDescMap.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/file/DatabaseFiles.h"
#include "utils/file/PathNames.h"
#include "utils/file/SrvFile.h"
#include "utils/text/Format.h"
#include "utils/text/Numbers.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

constexpr size_t kMaxPasswordLength = KELDB_MAX_PASSWORD_LENGTH;
constexpr int64_t kLockManagerLimit = 10'000'000;

// The runs of characters between the separators.
std::vector<std::string_view> Runs(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> runs;
  for (size_t start = 0; (start = text.find_first_not_of(separators, start)) != kNpos; start += runs.back().size()) {
    runs.push_back(text.substr(start, text.find_first_of(separators, start) - start));
  }
  return runs;
}

// A password too long answers as a name too long, as callers expect, and the argument says which it is.
std::string FirstPassword(std::optional<std::string_view> given) {
  const std::string tooLong = FormatStr("a password has at most %zu characters", kMaxPasswordLength);
  if (given) {
    if (given->size() > kMaxPasswordLength) Throw(kNameTooLong, "the first password: " + tooLong);
    return std::string(*given);
  }
  const std::optional<std::string> setting = platform::AdminPassword();
  const std::optional<std::string> password = setting ? platform::Utf8ToCp1250(*setting) : std::nullopt;
  if (!password) Throw(kMissingParameter, "KELDB_ADMIN_PASSWORD");
  if (password->size() > kMaxPasswordLength) Throw(kNameTooLong, "KELDB_ADMIN_PASSWORD: " + tooLong);
  return *password;
}

// Frees the name of a database whose creation was killed.
void ForgetAbandonedNamesake(std::string_view name) {
  std::string path;
  if (SrvParamFile::Database(name).Get("regdbpath", path) != kOk || !CreationMark::IsAbandoned(path)) return;
  ThrowIfFailed(SrvParamFile::Server().RemoveDatabase(name));
  CreationMark::Discard(path);
}

void LogScriptResult(DavFileImport& sql, SrvSlot slot) {
  UserLog(slot, LogLevel::kMessage, sql.GetResultText() + "\n");
}

// Logs the outcome of every statement, and raises the first failure.
void RunCreateScript(DavFileImport& sql, SrvSlot slot, std::string_view script) {
  ResultCode firstFailure = kOk;
  sql.SetCallback([&] {
    LogScriptResult(sql, slot);
    if (firstFailure == kOk) firstFailure = sql.GetResultCode();
  });
  sql.SetSql(script);
  ThrowIfFailed(firstFailure);
}

}  // namespace

ResultCode DbUtils::CreateDatabase(std::string_view name, std::string_view dbPath, std::string_view archivePath,
                                   std::optional<std::string_view> password) {
  // What one creation has found free must stay so until it is registered.
  static std::mutex creating;
  const std::lock_guard lock(creating);
  return Attempt(kNoSuchUser, [&] {
    ParseName(name);
    ForgetAbandonedNamesake(name_);
    ChooseDirectories(dbPath, archivePath);
    BuildDatabase(FirstPassword(password));
  });
}

void DbUtils::ParseName(std::string_view text) {
  ReadCharTableList();
  const std::vector<std::string_view> runs = Runs(text, ":");
  name_ = text.substr(0, text.find(':', text.find_first_not_of(':')));
  language_ = runs.size() > 1 ? ToUpper(runs[1]) : "";
  if (runs.size() == 1) {
    ServerLog(LogLevel::kWarning, "Using neutral language in new database: " + std::string(runs[0]) + "\n");
  } else if (!language_.empty() && !charTables_.contains(language_)) {
    ServerLog(LogLevel::kWarning, "Unsupported language in create database command: " + language_ + "\n");
    language_.clear();
  }
  if (name_.empty() || name_.size() > kMaxDatabaseNameLength) Throw(kNameTooLong, name_);
  if (!IsValidDatabaseName(name_)) Throw(kNoSuchService, name_);
}

void DbUtils::ChooseDirectories(std::string_view dbPath, std::string_view archivePath) {
  const std::vector<Registration> others = RegisteredDatabases();
  int64_t highest = 1;
  for (const Registration& other : others) {
    if (EqualsNoCase(other.name, name_)) Throw(kDuplicateKey, name_);
    if (other.lockManager.starts_with('H')) highest = std::max(highest, StringToInt64(other.lockManager.substr(1)));
  }
  if (highest >= kLockManagerLimit - 1) Throw(kTransactionTableNameClash, name_);
  lockManager_ = FormatStr("H%07i", static_cast<int>(highest + 1));

  dbPath_ = ResolveCreatePath(dbPath, "%DBHOME%", "dbhome");
  archivePath_ = ResolveCreatePath(archivePath, "%ARCHIVEHOME%", "archivehome");
  // A relative folder would be taken from wherever the server runs, and the database would not open once the server
  // runs from another folder.
  for (const std::string& folder : {dbPath_, archivePath_}) {
    if (!platform::IsSeparator(folder.front())) Throw(kBadDirectory, folder);
  }

  // A drop or a restore deletes all that a database directory holds, so it may hold nothing of anyone else.
  for (const Registration& other : others) {
    if (platform::IsWithin(other.dbPath, dbPath_) || platform::IsWithin(other.dbPath, archivePath_) ||
        platform::IsWithin(dbPath_, other.dbPath) || platform::IsWithin(dbPath_, other.archivePath)) {
      Throw(kDuplicateKey, dbPath_, other.name);
    }
  }
  if (CreationMark::IsAbandoned(dbPath_)) CreationMark::Discard(dbPath_);
  const auto content = platform::ListFolder(dbPath_);
  if (content ? !content->empty() : platform::IsFolder(dbPath_)) Throw(kDuplicateKey, dbPath_);
}

std::string DbUtils::ResolveCreatePath(std::string_view path, std::string_view macro, std::string_view key) const {
  std::vector<std::string_view> components = Runs(path, platform::kSeparators);
  if (components.empty()) components = {macro, name_};
  if (!EqualsNoCase(components.front(), macro)) return PathAddSlash(path);

  std::string resolved;
  ThrowIfFailed(SrvParamFile::Server().Get(key, resolved), key);
  for (size_t i = 1; i < components.size(); ++i) resolved = platform::JoinPath(resolved, components[i]);
  return PathAddSlash(resolved);
}

void DbUtils::BuildDatabase(std::string_view password) const {
  ScopeGuard removeFolders(
      [this, hadDirectory = platform::Exists(dbPath_), hadArchives = platform::Exists(archivePath_)] {
        if (!hadArchives) platform::RemoveFolder(archivePath_);
        if (!hadDirectory) platform::RemoveFolder(dbPath_);
      });
  ThrowIfFailed(SrvFile::CreatePath(dbPath_), dbPath_);
  CreationMark mark{DatabaseDirectory(dbPath_)};
  CreateSysdbFiles();
  CreateBlobdbFiles();
  WriteDatabaseParams();

  ScopeGuard unregister([this] {
    const ServerLock logins;
    SrvParamFile::Server().RemoveDatabase(name_);
    if (const auto service = FindDatabaseByPath(dbPath_)) CloseDatabase(service->GetDatabaseId());
  });
  LogonCreatedDatabase(password);
  mark.Finish();
  unregister.Dismiss();
  removeFolders.Dismiss();
}

void DbUtils::CreateSysdbFiles() const {
  for (const std::string& folder : {archivePath_, PathAddSlash(dbPath_ + kSysDbName)}) {
    ThrowIfFailed(SrvFile::CreatePath(folder), folder);
  }
  const DatabaseDirectory directory(dbPath_);
  directory.Write(std::string(kSysDbName) + kDictionaryExtension, LoadBinaryResource(BinaryResource::kSysdbDictionary));
  if (!language_.empty()) directory.Write(KelCountryTable::kFileName, charTables_.at(language_));
  InitEngineDatabase(kSysDbName);
}

void DbUtils::CreateBlobdbFiles() const {
  const DatabaseDirectory directory(dbPath_);
  directory.MakeEmptyFolder(kBlobDbName);
  directory.Write(std::string(kBlobDbName) + kDictionaryExtension,
                  LoadBinaryResource(BinaryResource::kBlobdbDictionary));
  directory.Write(std::string(kBlobDbName) + kOptionsExtension, LoadBinaryResource(BinaryResource::kBlobdbOptions));
  InitEngineDatabase(kBlobDbName);
}

void DbUtils::InitEngineDatabase(std::string_view tablespace) const {
  if (ExclusiveTablespace(DatabaseDirectory(dbPath_), tablespace).Initialize() != engine::Status::kOk) {
    Throw(kSaveFailed, tablespace);
  }
}

void DbUtils::WriteDatabaseParams() const {
  ThrowIfFailed(SrvParamFile::Server().AddDatabase(name_, {{"regdbpath", dbPath_},
                                                           {"reglmgrname", lockManager_},
                                                           {"regcompdatafname", ""},
                                                           {"archivepath", archivePath_},
                                                           {"regdbpages", "32"},
                                                           {"regowlpages", "32"}}));
}

void DbUtils::LogonCreatedDatabase(std::string_view password) const {
  const std::string alias = ToUpper(name_);
  SrvSlot slot = kNoSuchUser;
  ThrowIfFailed(LoginInternalUser({.userName = "DBINIT", .database = alias, .dbPages = 30, .owlPages = 30}, slot));
  const ScopeGuard logoff([slot] {
    // Nobody else would ever free the slot.
    while (LogoffUser(slot) == kTimeout) {
    }
  });
  InitCreatedDatabase(slot, password);
}

void DbUtils::InitCreatedDatabase(SrvSlot slot, std::string_view password) const {
  DbDescMap databases;
  databases.SetHandle(slot);
  if (!databases.OpenDb(kSysDbName, kSysDbNumber)) Throw(kDatabaseClosed, kSysDbName);
  TablespaceRows(slot).AddSysDb();
  UserLog(slot, LogLevel::kMessage, "Initialize created database:\n");

  CheckSysdbDictionary(name_);
  const std::shared_ptr<ServiceSession> service = FindDatabaseByPath(dbPath_);
  if (service == nullptr) Throw(kNoSuchService, name_);
  const SlotLock user(slot);
  ThrowIfFailed(user.status());
  SetUserDatabase(*user, service->GetDatabaseId());

  DavFileImport sql;
  sql.Attach(databases);
  RunCreateScript(sql, slot, CreateDbSequenceScript());
  RunCreateScript(sql, slot, CreateDbAccountScript());
  EnableSupervisor(slot, password);
  databases.EndTransactionChecked(TransactionEnd::kCommit);
  UserLog(slot, LogLevel::kMessage, "Initialisation closed succesfully.\n" + std::string(66, '-') + "\n");
}

ResultCode DbUtils::ReadCharTableList() {
  if (!charTables_.empty()) return kOk;
  const std::optional<std::string> text =
      platform::ReadFile(platform::ResolvePath(SrvHomeDir() + std::string(platform::kCharacterTableFile)));
  auto tables = text ? ParseCharacterTableList(*text) : std::nullopt;
  if (!tables) return kMissingParameter;
  charTables_ = std::move(*tables);
  return kOk;
}

}  // namespace keldb

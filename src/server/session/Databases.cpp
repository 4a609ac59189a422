#include "server/session/Databases.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Path.h"
#include "server/admin/BinaryResource.h"
#include "server/admin/DatabaseDirectory.h"
#include "server/admin/DatabaseRelease.h"
#include "server/admin/DbUtils.h"
#include "server/services/ServiceSession.h"
#include "server/services/SrvDatabaseMap.h"
#include "server/services/SrvTimer.h"
#include "server/session/Log.h"
#include "server/session/Logoff.h"
#include "server/session/ServerState.h"
#include "server/session/SrvParamFile.h"
#include "server/session/SrvSession.h"
#include "server/session/UserTable.h"
#include "server/task/DavTask.h"
#include "utils/file/DatabaseFiles.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

// The new session; null when the name is not registered, names a directory that is served already, or the open fails.
// A session that failed is not kept, so the next login tries again; `failure` has its code.
std::shared_ptr<ServiceSession> OpenDatabaseByName(std::string_view name, ResultCode* failure = nullptr) {
  std::string path;
  SrvParamFile settings = SrvParamFile::Database(name);
  if (const ResultCode result = settings.Get("regdbpath", path); result != kOk) {
    // Settings that the server has no descriptor left to read do not mean that there is no such database. Settings
    // that cannot be read, or that give two databases one folder, are the administrator's to mend.
    if (result == kTooManyUsers && failure != nullptr) *failure = kTooManyUsers;
    if (settings.damage()) ServerLog(LogLevel::kError, *settings.damage() + "\r\n");
    return nullptr;
  }
  if (const auto served = FindDatabaseByPath(path)) {
    if (!served->FindDatabaseName(name)) served->SetDatabaseName(name);
    return nullptr;
  }

  SrvDatabaseMap& map = SrvDatabaseMap::Instance();
  const uint32_t dbId = map.NewDatabaseId();
  auto service = std::make_shared<ServiceSession>();
  if (const ResultCode result = service->Open(dbId, name); result != kOk) {
    if (failure != nullptr) *failure = result;
    return nullptr;
  }
  map.Insert(dbId, service);
  return service;
}

// Ends the service of a directory. Its users keep their slots, but nothing of the database: its files must be closed
// before they are deleted, or a new database in their place would meet the old one in the engine.
ResultCode EndService(const std::string& directory) {
  const std::shared_ptr<ServiceSession> service = FindDatabaseByPath(directory);
  std::optional<ServiceSession::JobPause> pause;
  if (service != nullptr && pause.emplace(service, ServiceSession::RunningJobs::kEnd).status() != kOk) return kTimeout;

  std::vector<SlotLock> users;
  const ResultCode locked = LockUsersOf(directory, service.get(), OpenTransactions::kAccept, users);
  if (locked != kOk) return locked;
  for (const SlotLock& user : users) {
    user->session->Logoff();
    AbandonWork(*user);
  }
  if (const ResultCode result = service != nullptr ? CloseDatabase(service->GetDatabaseId()) : kOk; result != kOk) {
    return result;
  }
  for (const SlotLock& user : users) {
    for (int32_t db = 0; db < DavTask::kMaxDatabases; ++db) user->engine->CloseDb(db);
    MarkUserDropped(*user);
  }
  return kOk;
}

ResultCode RestructureSysdb(const ServiceSession& service, bool& changed) {
  const SlotLock user(service.GetUserSlot());
  if (!user) return user.status();
  const std::string_view image = LoadBinaryResource(BinaryResource::kSysdbDictionary);
  return user->session->Restructure(kSysDbName, image.data(), static_cast<uint32_t>(image.size()), changed);
}

}  // namespace

std::shared_ptr<ServiceSession> FindDatabaseByPath(std::string_view path) {
  const std::string directory = platform::CanonicalPath(path);
  for (auto& service : SrvDatabaseMap::Instance().Sessions()) {
    if (!directory.empty() && service->UserPath() == directory) return service;
  }
  return nullptr;
}

uint32_t CheckSysdbDictionary(std::string_view name, ResultCode* openFailure) {
  const ServerLock lock;
  if (!lock) return kNoSuchService;
  std::shared_ptr<ServiceSession> service = OpenDatabaseByName(name, openFailure);
  if (service == nullptr) return kNoSuchService;
  if (service->GetDamageCode() != kOk) return service->GetDatabaseId();

  bool changed = false;
  const ResultCode result = RestructureSysdb(*service, changed);
  if (result == kOk && !changed) return service->GetDatabaseId();

  // All that the session has loaded came from the old dictionary.
  const bool closed = CloseDatabase(service->GetDatabaseId()) == kOk;
  service = closed && result == kOk ? OpenDatabaseByName(name) : nullptr;
  if (service == nullptr) {
    ServerLog(LogLevel::kError, "SYSDB restructure failed.\n");
    return kNoSuchService;
  }
  UserLog(service->GetUserSlot(), LogLevel::kMessage, "SYSDB restructured.\n");
  return service->GetDatabaseId();
}

ResultCode CloseDatabase(uint32_t dbId) {
  SrvDatabaseMap& map = SrvDatabaseMap::Instance();
  const std::shared_ptr<ServiceSession> service = map.FindDatabaseById(dbId);
  if (service == nullptr) return kNoSuchService;
  const ResultCode result = service->Close(ServiceSession::Sequences::kWriteBack);
  if (result == kOk) map.Erase(dbId);
  return result;
}

ResultCode DropDatabase(const std::string& name, std::string_view by) {
  std::string path;
  std::string archivePath;
  SrvParamFile file = SrvParamFile::Database(name);
  // A drop that is going to be refused leaves the database open.
  if (file.Get("regdbpath", path) == kOk && file.Get("archivepath", archivePath) == kOk) {
    // Only the name goes; the database and its users stay with its other name.
    if (const std::optional<std::string> other = OtherNameOf(name, path)) {
      if (file.RemoveDatabase(name) != kOk) return kFileWriteError;
      ServerLog(LogLevel::kMessage, name + ", another name of the database " + *other + " in " + path +
                                        ", unregistered by " + std::string(by) + "\r\n");
      return kOk;
    }
    if (const ResultCode result = EndService(platform::CanonicalPath(path)); result != kOk) return result;
  }
  const ResultCode result = DbUtils().DropDatabase(name);
  ServerLog(LogLevel::kMessage, name + " database in " + path + " deleted by " + std::string(by) + "\r\n");
  return result;
}

void InitDatabasesFromParamFile() {
  std::vector<std::string> names;
  if (SrvParamFile file = SrvParamFile::Server(); file.GetDatabaseNames(names) != kOk) {
    ServerLog(LogLevel::kError, "Bad server param file structure or file not found!\n");
    ServerLog(LogLevel::kError, file.damage().value_or("") + "\n");
    return;
  }
  if (names.empty()) ServerLog(LogLevel::kMessage, "No database found!\n");
  for (const std::string& name : names) ServerLog(LogLevel::kMessage, "Init database: " + ToUpper(name));
  SrvTimer::Instance().Start();
}

void EndAllJobs() {
  SrvTimer::Instance().Stop();
  for (const auto& service : SrvDatabaseMap::Instance().Sessions()) service->Terminate();
}

void CloseAllDatabases() {
  SrvTimer::Instance().Stop();
  for (const auto& service : SrvDatabaseMap::Instance().Sessions()) CloseDatabase(service->GetDatabaseId());
}

}  // namespace keldb

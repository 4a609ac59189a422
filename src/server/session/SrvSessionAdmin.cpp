#include <memory>
#include <optional>

#include "platform/Path.h"
#include "server/admin/DatabaseRelease.h"
#include "server/admin/DbArchiver.h"
#include "server/admin/DbUtils.h"
#include "server/services/ServiceSession.h"
#include "server/session/Databases.h"
#include "server/session/Log.h"
#include "server/session/Logoff.h"
#include "server/session/SrvParamFile.h"
#include "server/session/SrvSession.h"
#include "server/session/UserTable.h"
#include "server/task/DavTask.h"
#include "utils/container/Bytes.h"

namespace keldb {
namespace {

// While it lives, the parameter file shows outside observers that a long operation is under way.
class BusyMarkers {
 public:
  BusyMarkers() {
    file_.SetArchiveProcState(1);
    file_.SetState(1);
  }
  ~BusyMarkers() {
    file_.SetState(0);
    file_.SetArchiveProcState(0);
  }

 private:
  SrvParamFile file_ = SrvParamFile::Server();
};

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

}  // namespace

ResultCode SrvSession::Archive() {
  const BusyMarkers markers;
  return DbArchiver().Archive(user_.alias, user_.slot);
}

ResultCode SrvSession::Restore(const char* archiveName) {
  const BusyMarkers markers;
  return DbArchiver().Restore(user_.alias, archiveName, user_.slot);
}

ResultCode SrvSession::Reindex(int32_t db) {
  const BusyMarkers markers;
  return DbArchiver().Reindex(user_.slot, db);
}

ResultCode SrvSession::Restructure(const char* dictionary, const void* image, uint32_t size, bool& changed) noexcept {
  return Run(Call(Op::kRestructure).Needs(dictionary, image).Guarded().AnsweringExceptions(), [&](SrvSession&) {
    return DbUtils().RestructureFromImage(user_.slot, dictionary, AsText(image, size), changed);
  });
}

ResultCode SrvSession::DropDatabase(const std::string& name) {
  const ServiceSession* own = user_.Service();
  if (own == nullptr) return kNoSuchService;

  SrvParamFile file = SrvParamFile::Database(name);
  std::string path;
  std::string archivePath;
  const bool registered = file.Get("regdbpath", path) == kOk && file.Get("archivepath", archivePath) == kOk;
  if (path.empty() && own->FindDatabaseName(name)) path = user_.dbPath;
  const std::string directory = platform::CanonicalPath(path);

  // Privileges hold only in the database that granted them.
  if (!user_.internalUser && directory != user_.canonicalPath) return kAccessDenied;

  // A drop that is going to be refused leaves the database open.
  if (const ResultCode result = registered ? EndService(directory) : kOk; result != kOk) return result;
  const ResultCode result = DbUtils().DropDatabase(name);
  ServerLog(LogLevel::kMessage, name + " database in " + path + " deleted by " + user_.userName + "\r\n");
  return result;
}

}  // namespace keldb

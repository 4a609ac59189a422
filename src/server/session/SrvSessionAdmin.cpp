#include "platform/Path.h"
#include "server/admin/DbArchiver.h"
#include "server/admin/DbUtils.h"
#include "server/services/ServiceSession.h"
#include "server/session/Databases.h"
#include "server/session/SrvParamFile.h"
#include "server/session/SrvSession.h"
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

  std::string path;
  SrvParamFile::Database(name).Get("regdbpath", path);
  if (path.empty() && own->FindDatabaseName(name)) path = user_.dbPath;
  // Privileges hold only in the database that granted them.
  if (!user_.internalUser && platform::CanonicalPath(path) != user_.canonicalPath) return kAccessDenied;
  return keldb::DropDatabase(name, user_.userName);
}

}  // namespace keldb

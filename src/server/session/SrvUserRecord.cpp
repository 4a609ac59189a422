#include "server/session/SrvUserRecord.h"

#include "server/blob/InDbBlob.h"
#include "server/services/PluginManager.h"
#include "server/services/ServiceSession.h"
#include "server/services/SrvDatabaseMap.h"
#include "server/session/SrvSession.h"
#include "server/task/DavTask.h"
#include "sql/DavFileImport.h"
#include "utils/text/KelScrambler.h"

namespace keldb {

SrvUserRecord::SrvUserRecord() = default;
SrvUserRecord::~SrvUserRecord() = default;

// Database ids are never reused, so a session once found is the only one that this user can ever have.
ServiceSession* SrvUserRecord::Service() {
  if (dbId == kNoSuchService) return nullptr;
  if (service_ == nullptr) service_ = SrvDatabaseMap::Instance().FindDatabaseById(dbId);
  return service_ != nullptr && service_->GetDatabaseId() == dbId ? service_.get() : nullptr;
}

InDbBlob* SrvUserRecord::FindOpenBlob(int32_t db) const {
  for (const auto& blob : blobs) {
    if (blob->db() == db) return blob.get();
  }
  return nullptr;
}

}  // namespace keldb

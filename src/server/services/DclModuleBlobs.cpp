// Which privilege a blob needs.

#include "server/services/DclModule.h"
#include "server/services/SysDb.h"
#include "tablelib/DbDescMap.h"

namespace keldb {
namespace {

std::string_view BlobPrivilegeFor(BlobUse use) {
  switch (use) {
    case BlobUse::kRead:
      return privilege::kSelect;
    case BlobUse::kStore:
      return privilege::kInsert;
    case BlobUse::kDelete:
      return privilege::kDelete;
    case BlobUse::kNone:
      break;
  }
  return {};
}

}  // namespace

// A blob stands for a field of some row, but nothing tells which, and ids are drawn in sequence, so anyone could name
// another's. The right is therefore asked on the whole blob tablespace, which only a grant on it, or one without an
// object, gives.
bool DclModule::BlobPrivilege(const SrvUserRecord& user, const RightsRequest& request) {
  std::string_view tablespace = kBlobDbName;
  if (request.db != -1) {
    const DbStruct* dictionary = OpenDictionary(user, request.db);
    if (dictionary == nullptr) return false;
    tablespace = dictionary->GetName();
  }
  const std::string_view needed = BlobPrivilegeFor(request.blob);
  const PrivilegeSet& held = PrivilegesOf(user);
  return !needed.empty() &&
         (held.HasPrivilege(needed, {tablespace}) || held.HasPrivilege(privilege::kAll, {tablespace}));
}

}  // namespace keldb

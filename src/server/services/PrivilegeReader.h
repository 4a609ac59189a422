#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "server/services/PrivilegeSet.h"
#include "server/services/SysDb.h"
#include "tablelib/DbUser.h"

namespace keldb {

// Reads users, roles and privileges as they are committed in SYSDB. It holds the service session's slot, so it is made
// for one question and then dropped. Failures throw DbDescError.
class PrivilegeReader {
 public:
  explicit PrivilegeReader(SrvSlot sessionSlot) : sysDb_(sessionSlot) {}

  SysDb& sysDb() { return sysDb_; }

  // The row of a user or role; the empty entry when there is none.
  DbUserEntry FindUser(int32_t userId);

  // The direct members of the role.
  std::set<int32_t> LoadRoleMembers(std::string_view roleName);

  // Everything that the user or role holds, through any chain of roles.
  PrivilegeSet LoadUserPrivileges(int32_t holderId);

  // The grant that a row of SYSPRIVILEGS stands for.
  PrivilegeGrant ReadGrant(const DavTable& row);

 private:
  // A link to a role decides the grant option of all that is reached through it.
  void AddHolder(int32_t holderId, std::optional<bool> grantOption, PrivilegeSet& set, std::set<int32_t>& visited);
  std::string PrivilegeName(int32_t privilegeId);
  void ResolveObject(PrivilegeGrant& grant);

  SysDb sysDb_;
  std::map<int32_t, std::string> privilegeNames_;  // Read on first use, as the tablespaces are.
  std::optional<DbDescMap> tablespaces_;
};

}  // namespace keldb

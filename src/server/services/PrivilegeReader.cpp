#include "server/services/PrivilegeReader.h"

#include <utility>
#include <vector>

#include "utils/text/Strings.h"

namespace keldb {

DbUserEntry PrivilegeReader::FindUser(int32_t userId) {
  DavTable users = sysDb_.RowsWhere("dbuser", "userid", userId);
  return users.ListNext() ? DbUser::ReadRow(users) : DbUserEntry();
}

std::set<int32_t> PrivilegeReader::LoadRoleMembers(std::string_view roleName) {
  std::set<int32_t> members;
  DavTable users = sysDb_.Table("dbuser");
  users.FieldByName("name").SetText(ScrambleUserText(roleName));
  if (!users.FindRecByKey("name")) return members;

  DavTable links = sysDb_.RowsWhere("userlink", "roleid", users.FieldByName("userid").AsLong());
  while (links.ListNext()) members.insert(links.FieldByName("userid").AsLong());
  return members;
}

PrivilegeSet PrivilegeReader::LoadUserPrivileges(int32_t holderId) {
  PrivilegeSet set;
  std::set<int32_t> visited;
  AddHolder(holderId, std::nullopt, set, visited);
  return set;
}

void PrivilegeReader::AddHolder(int32_t holderId, std::optional<bool> grantOption, PrivilegeSet& set,
                                std::set<int32_t>& visited) {
  if (!visited.insert(holderId).second) return;

  DavTable grants = sysDb_.RowsWhere("sysprivilegs", "dbuserid", holderId);
  while (grants.ListNext()) {
    PrivilegeGrant grant = ReadGrant(grants);
    grant.grantOption = grantOption.value_or(grant.grantOption);
    set.Add(std::move(grant));
  }

  // The table's list is shared with the calls below, so it is read to its end first.
  std::vector<std::pair<int32_t, bool>> roles;
  DavTable links = sysDb_.RowsWhere("userlink", "userid", holderId);
  while (links.ListNext()) {
    roles.emplace_back(links.FieldByName("roleid").AsLong(), links.FieldByName("grantoption").AsLong() == 1);
  }
  for (const auto& [roleId, linkOption] : roles) AddHolder(roleId, grantOption.value_or(linkOption), set, visited);
}

PrivilegeGrant PrivilegeReader::ReadGrant(const DavTable& row) {
  PrivilegeGrant grant;
  grant.privilege = PrivilegeName(row.FieldByName("spid").AsLong());
  grant.objectName = row.FieldByName("sp_object").AsString();
  grant.grantOption = row.FieldByName("grantoption").AsLong() != 0;
  if (!grant.objectName.empty()) ResolveObject(grant);
  return grant;
}

std::string PrivilegeReader::PrivilegeName(int32_t privilegeId) {
  if (privilegeNames_.empty()) {
    DavTable dictionary = sysDb_.AllRows("sysprivilegdict");
    while (dictionary.ListNext()) {
      privilegeNames_[dictionary.FieldByName("spid").AsLong()] = ToUpper(dictionary.FieldByName("spname").AsText());
    }
  }
  const auto found = privilegeNames_.find(privilegeId);
  return found == privilegeNames_.end() ? std::string() : found->second;
}

// The name is that of a tablespace, of a table that only one tablespace has, or both with a dot between them. Any other
// leaves the grant with its name alone.
void PrivilegeReader::ResolveObject(PrivilegeGrant& grant) {
  if (EqualsNoCase(grant.objectName, kBlobDbName)) {
    grant.tablespace = kBlobDbName;
    return;
  }
  if (!tablespaces_) tablespaces_ = sysDb_.ReadTablespaces();
  if (tablespaces_->Contains(grant.objectName)) {
    grant.tablespace = tablespaces_->Get(grant.objectName).GetDbName();
    return;
  }

  const std::vector<std::string> parts = DbDescMap::SplitName(grant.objectName);
  if (parts.empty() || parts.size() > 2) return;
  std::vector<const DbDesc*> owners;
  for (int32_t i = 0; i < tablespaces_->GetCount(); ++i) {
    const DbDesc& tablespace = tablespaces_->GetAt(i);
    if (parts.size() == 2 && tablespace.GetDbName() != parts.front()) continue;
    if (tablespace.HasTable(parts.back())) owners.push_back(&tablespace);
  }
  if (owners.size() != 1) return;
  grant.tablespace = owners.front()->GetDbName();
  grant.recType = owners.front()->RecordIdByName(parts.back());
}

}  // namespace keldb

#include "server/services/PrivilegeSet.h"

#include <algorithm>
#include <utility>

#include "utils/text/Strings.h"

namespace keldb {
namespace {

bool SameObject(const PrivilegeGrant& a, const PrivilegeGrant& b) {
  if (a.IsOnNameOnly() || b.IsOnNameOnly()) return EqualsNoCase(a.objectName, b.objectName);
  return a.recType == b.recType && a.tablespace == b.tablespace;
}

}  // namespace

template <typename Predicate>
bool PrivilegeSet::Holds(std::string_view privilege, Option option, Predicate covers) const {
  const auto held = grants_.find(privilege);
  return held != grants_.end() && std::ranges::any_of(held->second, [&](const PrivilegeGrant& grant) {
           return (option == Option::kAny || grant.grantOption) && (grant.objectName.empty() || covers(grant));
         });
}

void PrivilegeSet::Add(PrivilegeGrant grant) {
  std::vector<PrivilegeGrant>& held = grants_[grant.privilege];
  if (std::ranges::none_of(held, [&](const auto& other) { return SameObject(grant, other); })) {
    held.push_back(std::move(grant));
  }
}

bool PrivilegeSet::HasPrivilege(std::string_view privilege, GrantScope scope, Option option) const {
  return Holds(privilege, option, [&](const PrivilegeGrant& grant) {
    return (grant.recType == GrantScope::kAnyTable || grant.recType == scope.recType) && !grant.IsOnNameOnly() &&
           grant.tablespace == scope.tablespace;
  });
}

bool PrivilegeSet::HasPrivilegeOnName(std::string_view privilege, std::string_view name, Option option) const {
  return Holds(privilege, option, [&](const PrivilegeGrant& grant) { return EqualsNoCase(grant.objectName, name); });
}

bool PrivilegeSet::HasAnyGrant(std::string_view privilege, Option option) const {
  return Holds(privilege, option, [](const PrivilegeGrant&) { return true; });
}

bool PrivilegeSet::CanGrant(const PrivilegeGrant& grant) const {
  const auto grantable = [&](std::string_view privilege) {
    return grant.IsOnNameOnly() ? HasPrivilegeOnName(privilege, grant.objectName, Option::kGrantable)
                                : HasPrivilege(privilege, grant.scope(), Option::kGrantable);
  };
  return grantable(grant.privilege) || grantable(privilege::kAll);
}

bool PrivilegeSet::CanGrantRole(const PrivilegeSet& role) const {
  return std::ranges::all_of(role.grants_, [this](const auto& held) {
    return std::ranges::all_of(held.second, [this](const PrivilegeGrant& grant) { return CanGrant(grant); });
  });
}

}  // namespace keldb

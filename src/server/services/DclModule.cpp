#include "server/services/DclModule.h"

#include <utility>

#include "server/services/PrivilegeReader.h"
#include "server/session/ErrorReport.h"

namespace keldb {

void DclModule::LoadPrivileges(SrvSlot sessionSlot) {
  sessionSlot_ = sessionSlot;
  Invalidate();

  std::set<int32_t> dba;
  std::set<int32_t> resource;
  try {
    PrivilegeReader reader(sessionSlot);
    dba = reader.LoadRoleMembers(kDbaRole);
    resource = reader.LoadRoleMembers(kResourceRole);
  } catch (...) {
    ReportCurrentException(sessionSlot);
  }
  const std::lock_guard lock(mutex_);
  dbaMembers_ = std::move(dba);
  resourceMembers_ = std::move(resource);
}

void DclModule::Invalidate() {
  const std::lock_guard lock(mutex_);
  sets_.clear();
  ++generation_;
}

bool DclModule::IsDbaMember(const SrvUserRecord& user) const {
  const std::lock_guard lock(mutex_);
  return dbaMembers_.contains(static_cast<int32_t>(user.userId));
}

bool DclModule::IsResourceMember(const SrvUserRecord& user) const {
  const std::lock_guard lock(mutex_);
  return resourceMembers_.contains(static_cast<int32_t>(user.userId));
}

const PrivilegeSet& DclModule::PrivilegesOf(const SrvUserRecord& user) {
  SlotMemo& memo = memos_[user.slot];
  const uint64_t generation = generation_;
  if (memo.generation != generation || memo.userId != user.userId) {
    memo = {generation, user.userId, CachedSet(static_cast<int32_t>(user.userId), generation)};
  }
  return *memo.set;
}

DclModule::SharedSet DclModule::CachedSet(int32_t holderId, uint64_t generation) {
  {
    const std::lock_guard lock(mutex_);
    if (const auto found = sets_.find(holderId); found != sets_.end()) return found->second;
  }
  auto set = std::make_shared<const PrivilegeSet>(PrivilegeReader(sessionSlot_).LoadUserPrivileges(holderId));

  // A set whose reading overlapped a commit serves this one test, which overlapped it too, and is not kept.
  const std::lock_guard lock(mutex_);
  if (generation == generation_) sets_.emplace(holderId, set);
  return set;
}

}  // namespace keldb

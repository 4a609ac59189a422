#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "server/services/PrivilegeSet.h"
#include "server/services/RightsRequest.h"
#include "server/session/UserTable.h"

namespace keldb {

class DbStruct;

// The privilege test of one database, and the cache of privilege sets behind it. Thread-safe; whoever passes a user
// record holds that slot's lock. With a warm cache a test takes no lock and allocates nothing.
class DclModule {
 public:
  // Binds the module to the service session's slot and reads the members of the two built-in roles. A failure is
  // logged.
  void LoadPrivileges(SrvSlot sessionSlot);

  // Forgets every privilege set. Call it after a change of users, roles, grants or tablespaces has been committed.
  void Invalidate();

  // Direct members only, as they were at LoadPrivileges.
  bool IsDbaMember(const SrvUserRecord& user) const;
  bool IsResourceMember(const SrvUserRecord& user) const;

  // Neither throws: an error is written to the user log and refuses.
  bool CheckPrivilege(const SrvUserRecord& user, const RightsRequest& request);
  bool MaySeePasswords(const SrvUserRecord& user);

 private:
  using SharedSet = std::shared_ptr<const PrivilegeSet>;

  // The set that a slot last used. Only calls on that slot touch it.
  struct SlotMemo {
    uint64_t generation = 0;
    uint32_t userId = 0;
    SharedSet set;
  };

  const PrivilegeSet& PrivilegesOf(const SrvUserRecord& user);
  SharedSet CachedSet(int32_t holderId, uint64_t generation);

  bool SystemPrivilege(const SrvUserRecord& user, const RightsRequest& request);
  bool BlobPrivilege(const SrvUserRecord& user, const RightsRequest& request);
  bool LockPrivilege(const SrvUserRecord& user, const RightsRequest& request);
  bool RequiredPrivilege(const SrvUserRecord& user, const RightsRequest& request, const DbStruct& sysDb);
  bool MayWriteAccountRows(const SrvUserRecord& user, const RightsRequest& request, const DbStruct& sysDb);

  std::atomic<SrvSlot> sessionSlot_ = kNoSuchUser;
  std::atomic<uint64_t> generation_ = 1;  // Counts the invalidations.
  std::array<SlotMemo, kMaxUsers> memos_;

  mutable std::mutex mutex_;
  std::map<int32_t, SharedSet> sets_;
  std::set<int32_t> dbaMembers_;
  std::set<int32_t> resourceMembers_;
};

inline constexpr std::string_view kDbaRole = "DBA";
inline constexpr std::string_view kResourceRole = "RESOURCE";

}  // namespace keldb

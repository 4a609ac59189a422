#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace keldb {

class ServiceSession;

// The service sessions of the open databases, by database id. Thread-safe: its lock is a leaf, and a session that was
// handed out stays alive even when it leaves the map.
class SrvDatabaseMap {
 public:
  static SrvDatabaseMap& Instance();

  // An id that no database has had before.
  uint32_t NewDatabaseId();

  void Insert(uint32_t dbId, std::shared_ptr<ServiceSession> session);
  void Erase(uint32_t dbId);

  // Null when there is no such database. Names compare without regard to case.
  std::shared_ptr<ServiceSession> FindDatabaseById(uint32_t dbId) const;
  std::shared_ptr<ServiceSession> FindDatabaseByName(std::string_view name) const;

  // In the order of their ids.
  std::vector<std::shared_ptr<ServiceSession>> Sessions() const;

 private:
  mutable std::mutex mutex_;
  std::map<uint32_t, std::shared_ptr<ServiceSession>> sessions_;
  uint32_t nextId_ = 0;
};

}  // namespace keldb

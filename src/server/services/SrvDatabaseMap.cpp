#include "server/services/SrvDatabaseMap.h"

#include <utility>

#include "server/services/ServiceSession.h"

namespace keldb {

SrvDatabaseMap& SrvDatabaseMap::Instance() {
  static SrvDatabaseMap map;
  return map;
}

uint32_t SrvDatabaseMap::NewDatabaseId() {
  const std::lock_guard lock(mutex_);
  if (nextId_ == kNoSuchService) ++nextId_;  // That number stands for no database.
  return nextId_++;
}

void SrvDatabaseMap::Insert(uint32_t dbId, std::shared_ptr<ServiceSession> session) {
  const std::lock_guard lock(mutex_);
  sessions_.emplace(dbId, std::move(session));
}

void SrvDatabaseMap::Erase(uint32_t dbId) {
  // Declared first, so that the session is destroyed outside the lock.
  decltype(sessions_)::node_type removed;
  const std::lock_guard lock(mutex_);
  removed = sessions_.extract(dbId);
}

std::shared_ptr<ServiceSession> SrvDatabaseMap::FindDatabaseById(uint32_t dbId) const {
  const std::lock_guard lock(mutex_);
  const auto found = sessions_.find(dbId);
  return found == sessions_.end() ? nullptr : found->second;
}

std::shared_ptr<ServiceSession> SrvDatabaseMap::FindDatabaseByName(std::string_view name) const {
  for (const auto& session : Sessions()) {
    if (session->FindDatabaseName(name)) return session;
  }
  return nullptr;
}

std::vector<std::shared_ptr<ServiceSession>> SrvDatabaseMap::Sessions() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<ServiceSession>> sessions;
  sessions.reserve(sessions_.size());
  for (const auto& [dbId, session] : sessions_) sessions.push_back(session);
  return sessions;
}

}  // namespace keldb

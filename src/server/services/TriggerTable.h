#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "keldb/keldb.h"
#include "server/services/SrvTrigger.h"
#include "utils/error/ResultCode.h"

namespace keldb {

class PluginManager;

// The triggers of one database, as TRIGGERLIST defined them when the database was opened. Thread-safe.
class TriggerTable {
 public:
  explicit TriggerTable(PluginManager& plugins) : plugins_(plugins) {}

  // Also loads the triggers' packages. Answers kStructureDamaged when a definition is broken; that is logged, and the
  // other triggers fire all the same.
  ResultCode LoadTriggers(SrvSlot sessionSlot);
  void Clear() { Replace({}); }

  // Lets the writers of a database without triggers skip the look-ups of the names that they would collect by.
  bool IsEmpty() const { return empty_; }
  TriggerList CollectTriggers(std::string_view tablespace, std::string_view table) const;
  TriggerList CollectUserTriggers() const { return CollectTriggers({}, {}); }

  // See ServiceSession::FireTriggers.
  std::optional<ResultCode> FireTriggers(SrvSlot sessionSlot, const TriggerList& triggers, TriggerKind kind,
                                         TriggerData& data);

 private:
  using Lists = std::map<std::string, std::map<std::string, TriggerList, std::less<>>, std::less<>>;

  class Loader;

  void Replace(Lists lists);
  ResultCode Fire(SrvSlot sessionSlot, const SrvTrigger& trigger, SrvSlot actingSlot, TriggerData& data);

  PluginManager& plugins_;
  std::atomic<bool> empty_ = true;  // Spares the writers of a database without triggers the lock.
  mutable std::shared_mutex mutex_;
  // By the names of tablespace and table, since a restructure may renumber record types. Logon and logoff triggers have
  // neither.
  Lists lists_;
};

}  // namespace keldb

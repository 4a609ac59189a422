#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "keldb/keldb.h"
#include "server/services/SrvSequence.h"
#include "server/session/Op.h"

namespace keldb {

// The sequences of one database. Thread-safe; its lock is never held across a call into the server. `sessionSlot` is
// the service session's.
//
// The row is the truth and an entry only a reservation made from it. Whenever a draw has to write, it locks the table
// and compares the row with the one that the entry knows, so a change that was rolled back, or whose notice has not
// arrived yet, is never overwritten.
class SequenceCache {
 public:
  // A failure ends the loading: the sequences that are missing are read when they are first used.
  void LoadSequences(SrvSlot sessionSlot);

  // Throws DbDescError: kNotFound, kIdGenerationFailed, or the code of a failed write.
  int32_t NextSequenceValue(SrvSlot sessionSlot, std::string_view name);

  // Takes note of a row that a user has written, and drops what was reserved from it.
  void AlterSequence(SrvSlot sessionSlot, SrvSlot userSlot, Op op, const void* image);

  // Gives the unused reservations back to their rows.
  void SaveSequences(SrvSlot sessionSlot);

  void Clear();

 private:
  std::optional<SrvSequence> FindSequence(const std::string& name) const;
  std::optional<int32_t> DrawReserved(const std::string& name);
  void Store(const std::string& name, const SrvSequence& sequence);
  bool Erase(const std::string& name);

  mutable std::mutex mutex_;
  std::map<std::string, SrvSequence> sequences_;  // By name in upper case.
};

}  // namespace keldb

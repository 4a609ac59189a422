#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Tablespace.h"
#include "engine/Types.h"

namespace keldb::engine {

// Says which tablespace is meant, in one spelling for each.
struct TablespaceId {
  // Throws Failure kBadDatabase when the directory has no such dictionary.
  static TablespaceId Find(const std::string& directory, std::string_view name);

  auto operator<=>(const TablespaceId&) const = default;

  std::string directory;
  std::string name;
};

// One task's use of a tablespace. The first lease in the process opens the tablespace, after settling the interrupted
// commits of its directory, and the last closes it. Taking and ending leases is thread-safe.
class TablespaceLease {
 public:
  // Throws Failure; kUnavailable when the mode and another task's exclude each other. Only an exclusive lease is given
  // on a data file that is damaged or made for another dictionary. The last lease to end stores the tablespace's
  // counters, and tells `onCloseFailure` when that fails.
  TablespaceLease(TablespaceId id, OpenMode mode, const std::string& characterTableDirectory,
                  std::function<void(const std::exception&)> onCloseFailure = {});
  ~TablespaceLease();
  TablespaceLease(const TablespaceLease&) = delete;
  TablespaceLease& operator=(const TablespaceLease&) = delete;

  const TablespaceId& id() const { return id_; }
  OpenMode mode() const { return mode_; }
  Tablespace& tablespace() const { return *tablespace_; }

  // False when there are other leases.
  [[nodiscard]] bool MakeExclusive();

 private:
  const TablespaceId id_;
  OpenMode mode_;
  Tablespace* tablespace_;
  std::function<void(const std::exception&)> onCloseFailure_;
};

}  // namespace keldb::engine

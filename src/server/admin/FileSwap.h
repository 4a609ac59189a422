#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/admin/DatabaseDirectory.h"

namespace keldb {

// Exchanges any number of a database's files for others, all or nothing, even when the process is killed.
//
// A journal that lists the plan is synced first. The old files are then renamed into the swap folder and the new ones
// into place, and removing the journal commits. Whoever finds a journal undoes the plan; that can be interrupted and
// repeated too. The caller holds the directory's AdminLock. Failures raise DbDescError with kFileWriteError.
class FileSwap {
 public:
  explicit FileSwap(DatabaseDirectory directory) : directory_(std::move(directory)) {}

  // These only plan. A target is relative to the directory, or absolute; it need not exist. Remove takes folders too.
  void Remove(std::string_view target);
  void Replace(std::string_view target, std::string replacement);

  // After a failure the old files are back. Should even that fail, the journal stays for the next attempt.
  void Commit();

  // Undoes a swap that did not finish, if there is one.
  static void Recover(const DatabaseDirectory& directory);

 private:
  struct Step {
    std::string target;
    std::string replacement;  // Empty for a removal.
    bool existed = false;
  };

  void Apply() const;

  DatabaseDirectory directory_;
  std::vector<Step> steps_;
};

}  // namespace keldb

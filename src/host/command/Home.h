#pragma once

#include <optional>
#include <string>

#include "platform/File.h"

namespace keldb::host {

// Whether a command may make the home directory, or needs one that is there.
enum class HomeUse { kMayCreate, kExisting };

// Makes `option`, else KELDB_HOME, else ~/.local/share/keldb the home directory of this process, and answers it with
// a trailing separator. Call it before anything starts a thread. Raises CommandError, also for a home that `use` needs
// and that is not there.
std::string ChooseHome(const std::string& option, HomeUse use);

// The kelsrvctb.xml by which the server in `home` gives new databases their character tables: the one there, or the one
// that the first use of the home writes.
std::string CharacterTableListOf(const std::string& home);

// The right to run the server on a home directory. One process has it at a time, until the object or the process ends.
class HomeClaim {
 public:
  // Nothing when another process has it. Creates what the directory lacks for a first use. Raises KelExceptSys.
  static std::optional<HomeClaim> Take(const std::string& home);

 private:
  HomeClaim() = default;

  platform::File lock_;
};

}  // namespace keldb::host

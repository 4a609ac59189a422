#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/protocol/ExportTable.h"
#include "platform/Module.h"

namespace keldb::host {

// The server, running inside this process for as long as the object lives. Its home directory is the process's.
// The library stays loaded afterwards, so a process has at most one of these in its life.
class ServerLibrary {
 public:
  // Loads and starts it. Raises KelExceptSys when the library or one of its exports is missing.
  ServerLibrary();
  ServerLibrary(const ServerLibrary&) = delete;
  ServerLibrary& operator=(const ServerLibrary&) = delete;

  // Ends the jobs, then the users and the databases. No call may be running.
  ~ServerLibrary();

  platform::ModuleHandle module() const { return module_; }

  // Thread-safe, as the exports are.
  uint32_t Invoke(uint16_t row, const Words& words) const { return kExports[row].invoke(functions_[row], words); }

  template <class... Arguments>
  uint32_t Call(ExportId id, Arguments... arguments) const {
    return Invoke(id.index, {ToWord(arguments)...});
  }

 private:
  using Step = uint32_t();

  void* Find(const std::string& name) const;
  Step* FindStep(const std::string& name) const { return reinterpret_cast<Step*>(Find(name)); }

  platform::ModuleHandle module_;
  std::vector<void*> functions_;  // By row of the export table.
  Step* terminateDepends_;
  Step* terminate_;
};

// The process id to put into the connect block of a client. The server lets its own process in without a password, so
// that id is never handed on.
uint32_t OrdinaryProcessId(uint32_t clientId);

}  // namespace keldb::host

#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "keldb/keldb.h"
#include "platform/Module.h"
#include "utils/error/ResultCode.h"

namespace keldb {

class PluginDll;

// The plug-in packages loaded for one slot. Thread-safe: no lock is held while a package's code runs, and a package
// that is unloaded meanwhile stays in memory until that call has returned. Names compare without regard to case.
// Problems go to the user log of the manager's slot.
class PluginManager {
 public:
  PluginManager() = default;
  ~PluginManager() { UnloadAll(slot_); }
  PluginManager(const PluginManager&) = delete;
  PluginManager& operator=(const PluginManager&) = delete;

  // Binds the manager to an active slot, before any other use, and opens SYSDB for that slot. It loads nothing.
  ResultCode Init(SrvSlot slot, platform::ModuleHandle serverModule);

  // Loads a package and resolves its registered functions; kOk also when it is loaded already. kNotFound when it is not
  // registered, cannot be loaded or lacks an entry point; kVersionMismatch when it is older than its registration;
  // otherwise what its InitDll answers.
  ResultCode LoadPlugin(std::string_view name);

  // Both pause between a package's DeInitDll and its unloading, so that threads of its own can end.
  ResultCode Unload(SrvSlot slot, std::string_view name);
  void UnloadAll(SrvSlot slot);

  // Call a registered function for `slot`. *size is the length of the input on entry, and that of *output, a copy
  // which the caller releases with SrvFreePtr, on return. kNotFound for a function that is not loaded; kOutOfMemory
  // for any exception out of it, the copy of what it hands back included, whose report goes to the log.
  ResultCode CallFunctionByName(SrvSlot slot, std::string_view package, std::string_view function, void* input,
                                void** output, uint32_t* size);
  // The same for a client, who may not call the server's own functions: those that a trigger or a job of the
  // database names (see ServerOnlyReason) answer kNotFound with no output, and the reason is the refusal's cause.
  ResultCode CallForClient(SrvSlot slot, std::string_view package, std::string_view function, void* input,
                           void** output, uint32_t* size);
  ResultCode CallFunctionById(SrvSlot slot, int32_t packageId, int32_t functionId, void* input, void** output,
                              uint32_t* size);

  // Calls InitDll of every loaded package for a user who has logged on.
  void NotifyLogon(SrvSlot slot);

  // Calls DeInitDll and leaves the package loaded.
  ResultCode DeInitPackage(SrvSlot slot, std::string_view name);

 private:
  using Package = std::shared_ptr<const PluginDll>;

  std::vector<Package> Packages() const;
  Package Find(std::string_view name) const;
  Package Find(int32_t id) const;

  SrvSlot slot_ = kNoSuchUser;
  platform::ModuleHandle serverModule_ = platform::kNoModule;
  mutable std::mutex mutex_;
  std::vector<Package> packages_;  // In loading order.
};

}  // namespace keldb

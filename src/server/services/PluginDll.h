#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "keldb/plugin.h"
#include "platform/Module.h"
#include "utils/error/ResultCode.h"

namespace keldb {

struct PluginFunc {
  int32_t id = -1;
  std::string name;
  PluginFunction* address = nullptr;
};

// One loaded plug-in package. It never changes, and its code stays in memory while it lives. Every call into the
// package goes through here, and none of them throws.
class PluginDll {
 public:
  // Loads and initialises the package as it is registered in the slot's database, or sets `result` and answers null.
  // Problems go to the slot's user log.
  static std::shared_ptr<const PluginDll> Load(SrvSlot slot, platform::ModuleHandle serverModule, std::string_view name,
                                               ResultCode& result);

  int32_t id() const { return id_; }
  const std::string& name() const { return name_; }

  // Null when the function is not registered or the package lacks it.
  const PluginFunc* FindFunction(std::string_view name) const;
  const PluginFunc* FindFunction(int32_t id) const;

  // An exception out of the package answers kUnhandledException.
  ResultCode Init(SrvSlot slot, platform::ModuleHandle serverModule) const;
  ResultCode DeInit(SrvSlot slot) const;

  // See PluginManager::CallFunctionByName.
  ResultCode Call(const PluginFunc& function, SrvSlot slot, void* input, void** output, uint32_t* size) const;

 private:
  using Version = std::array<uint32_t, 4>;

  explicit PluginDll(SrvSlot logSlot) : logSlot_(logSlot) {}

  ResultCode ReadRegistration(std::string_view name);
  ResultCode LoadModule();
  ResultCode CheckVersion() const;
  void ResolveFunctions();

  SrvSlot logSlot_;
  int32_t id_ = -1;
  std::string name_;
  Version registeredVersion_ = {};
  platform::LoadedModule module_;
  decltype(InitDll)* initDll_ = nullptr;
  decltype(DeInitDll)* deInitDll_ = nullptr;
  decltype(ExtDelete)* extDelete_ = nullptr;
  std::vector<PluginFunc> functions_;
};

}  // namespace keldb

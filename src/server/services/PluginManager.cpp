#include "server/services/PluginManager.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "server/services/PluginDll.h"
#include "server/services/ServerOnlyFunctions.h"
#include "server/services/SysDb.h"
#include "server/session/ErrorReport.h"
#include "tablelib/FunctionLoader.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

// The module goes with the last reference to the package.
void Retire(const PluginDll& package, SrvSlot slot) {
  constexpr std::chrono::seconds kTimeForItsThreads(1);
  package.DeInit(slot);
  std::this_thread::sleep_for(kTimeForItsThreads);
}

template <typename Key>
ResultCode CallIn(const PluginDll* package, Key key, SrvSlot slot, void* input, void** output, uint32_t* size) {
  if (const PluginFunc* function = package == nullptr ? nullptr : package->FindFunction(key)) {
    return package->Call(*function, slot, input, output, size);
  }
  *output = nullptr;
  *size = 0;
  return kNotFound;
}

}  // namespace

ResultCode PluginManager::Init(SrvSlot slot, platform::ModuleHandle serverModule) {
  slot_ = slot;
  serverModule_ = serverModule;
  const SlotLock user(slot);
  if (!user) return kNoSuchTask;
  // A directory without SYSDB can still be logged on to; LoadPlugin then reports that it is not open.
  if (OpenDictionary(*user, kSysDbNumber) == nullptr) ServerFunctions().pfOpenDbExA(slot, kSysDbNumber, kSysDbName, 0);
  return kOk;
}

ResultCode PluginManager::LoadPlugin(std::string_view name) {
  // Under the slot's lock two threads cannot both load one package.
  const SlotLock user(slot_);
  if (!user) return kNoSuchTask;
  if (Find(name) != nullptr) return kOk;

  ResultCode result = kOk;
  if (Package package = PluginDll::Load(slot_, serverModule_, name, result)) {
    const std::lock_guard lock(mutex_);
    packages_.push_back(std::move(package));
  }
  return result;
}

ResultCode PluginManager::Unload(SrvSlot slot, std::string_view name) {
  const Package package = Find(name);
  {
    const std::lock_guard lock(mutex_);
    if (std::erase(packages_, package) == 0) return kNotFound;
  }
  Retire(*package, slot);
  return kOk;
}

void PluginManager::UnloadAll(SrvSlot slot) {
  std::vector<Package> packages;
  {
    const std::lock_guard lock(mutex_);
    packages.swap(packages_);
  }
  for (const Package& package : packages) Retire(*package, slot);
}

ResultCode PluginManager::CallFunctionByName(SrvSlot slot, std::string_view package, std::string_view function,
                                             void* input, void** output, uint32_t* size) {
  return CallIn(Find(package).get(), function, slot, input, output, size);
}

ResultCode PluginManager::CallForClient(SrvSlot slot, std::string_view package, std::string_view function, void* input,
                                        void** output, uint32_t* size) {
  const Package loaded = Find(package);
  const PluginFunc* called = loaded == nullptr ? nullptr : loaded->FindFunction(function);
  if (called != nullptr) {
    if (const auto reason = ServerOnlyReason(slot, loaded->id(), loaded->name(), called->id, called->name)) {
      *output = nullptr;
      *size = 0;
      // Raised and reported at once, so that the reason reaches the log's report and the caller's cause.
      try {
        Throw(kNotFound, *reason);
      } catch (...) {
        return ReportCurrentException(slot);
      }
    }
  }
  return CallIn(loaded.get(), function, slot, input, output, size);
}

ResultCode PluginManager::CallFunctionById(SrvSlot slot, int32_t packageId, int32_t functionId, void* input,
                                           void** output, uint32_t* size) {
  return CallIn(Find(packageId).get(), functionId, slot, input, output, size);
}

void PluginManager::NotifyLogon(SrvSlot slot) {
  for (const Package& package : Packages()) package->Init(slot, serverModule_);
}

ResultCode PluginManager::DeInitPackage(SrvSlot slot, std::string_view name) {
  const Package package = Find(name);
  return package == nullptr ? kNotFound : package->DeInit(slot);
}

std::vector<PluginManager::Package> PluginManager::Packages() const {
  const std::lock_guard lock(mutex_);
  return packages_;
}

PluginManager::Package PluginManager::Find(std::string_view name) const {
  const std::lock_guard lock(mutex_);
  const auto found =
      std::ranges::find_if(packages_, [&](const auto& each) { return EqualsNoCase(each->name(), name); });
  return found == packages_.end() ? nullptr : *found;
}

PluginManager::Package PluginManager::Find(int32_t id) const {
  const std::lock_guard lock(mutex_);
  const auto found = std::ranges::find(packages_, id, &PluginDll::id);
  return found == packages_.end() ? nullptr : *found;
}

}  // namespace keldb

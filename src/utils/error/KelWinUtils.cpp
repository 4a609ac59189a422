/*
 * Looks up modules and their file names through the platform layer and waits on handles. A lookup
 * reads platform::LastError right after it sees the empty answer. The lookup of a name by address
 * goes through the lookup of the handle.
 */
#include "utils/error/KelWinUtils.h"

#include <vector>

#include "platform/SystemError.h"
#include "utils/error/KelExcept.h"

namespace keldb {

using platform::kNoModule;
using platform::ModuleHandle;

std::string ModuleFileName(ModuleHandle module, bool throwOnError) {
  std::string path = platform::ModulePath(module);
  if (path.empty() && throwOnError) Throw<KelExceptSys>(platform::LastError(), "ModuleName");
  return path;
}

std::string ModuleFileNameByObject(const void* address, bool throwOnError) {
  const ModuleHandle module = ModuleHandleByObject(address, throwOnError);
  // kNoModule is stopped here, because ModuleFileName would take it for the executable and answer
  // that name for an address that belongs to no module.
  return module == kNoModule ? std::string() : ModuleFileName(module);
}

ModuleHandle ModuleHandleByName(std::string_view name, bool throwOnError) {
  const ModuleHandle module = platform::FindModule(name);
  if (module == kNoModule && throwOnError) Throw<KelExceptSys>(platform::LastError(), name);
  return module;
}

ModuleHandle ModuleHandleByObject(const void* address, bool throwOnError) {
  const ModuleHandle module = address == nullptr ? platform::ThisModule() : platform::ModuleOfAddress(address);
  if (module == kNoModule && throwOnError) Throw<KelExceptSys>(platform::LastError(), "ModuleHandleByObject");
  return module;
}

uint32_t WaitForHandles(std::span<const platform::WaitHandle> handles, bool waitAll,
                        std::chrono::milliseconds timeout) {
  std::vector<platform::WaitHandle> present(handles.begin(), handles.end());
  // The places close up: with {kNoWaitHandle, a, b}, b has index 1 in the list that is waited on.
  std::erase(present, platform::kNoWaitHandle);
  return platform::WaitFor(present, waitAll, timeout);
}

}  // namespace keldb

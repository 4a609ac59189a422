#include "server/services/PluginDll.h"

#include <algorithm>

#include "dictionary/FileVersion.h"
#include "server/services/SysDb.h"
#include "server/session/ErrorReport.h"
#include "server/session/Log.h"
#include "utils/container/MallocBuffer.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

// Runs code of a package, which has only the rights of the slot that it is given.
template <typename Function, typename... Args>
ResultCode Enter(Function* function, Args... args) noexcept {
  const ServerAccess lifted(ServerAccess::kLifted);
  try {
    return function(args...);
  } catch (...) {
    return kUnhandledException;
  }
}

std::string VersionText(const std::array<uint32_t, 4>& version) {
  return FormatStr("%i.%i.%i.%i", version[0], version[1], version[2], version[3]);
}

}  // namespace

std::shared_ptr<const PluginDll> PluginDll::Load(SrvSlot slot, platform::ModuleHandle serverModule,
                                                 std::string_view name, ResultCode& result) {
  // Loading a module runs its code, so the registration comes first; InitDll comes last, when nothing else can fail.
  PluginDll package(slot);
  result = package.ReadRegistration(name);
  if (result == kOk) result = package.LoadModule();
  if (result == kOk) result = package.CheckVersion();
  if (result != kOk) return nullptr;
  package.ResolveFunctions();

  result = package.Init(slot, serverModule);
  if (result == kOk) return std::make_shared<const PluginDll>(std::move(package));
  const char* packageName = package.name_.c_str();
  if (result == kUnhandledException) {
    UserLog(slot, LogLevel::kError, FormatStr("Plugin inititalizitaion failed: %s.\n", packageName));
  }
  UserLog(slot, LogLevel::kError,
          FormatStr("Plugin: %s inititalizitaion stopped errorcode = %i.\n", packageName, result));
  return nullptr;
}

ResultCode PluginDll::ReadRegistration(std::string_view name) {
  name_ = name;
  try {
    SysDb sysDb(logSlot_, SysDb::Transaction::kJoin);
    DavTable packages = sysDb.AllRows("extdll");
    while (packages.ListNext()) {
      if (!EqualsNoCase(packages.FieldByName("name").AsText(), name)) continue;
      const auto part = [&](std::string_view field) {
        return static_cast<uint32_t>(packages.FieldByName(field).AsLong());
      };
      id_ = packages.FieldByName("dllid").AsLong();
      name_ = packages.FieldByName("name").AsString();
      registeredVersion_ = {part("VerMajor"), part("VerMinor"), part("VerSub"), part("VerBuild")};

      DavTable functions = sysDb.RowsWhere("extfunc", "dllid", id_);
      while (functions.ListNext()) {
        functions_.push_back({functions.FieldByName("fncid").AsLong(), functions.FieldByName("name").AsString()});
      }
      return kOk;
    }
  } catch (const KelExceptBase& error) {
    UserLog(logSlot_, LogLevel::kError,
            FormatStr("Plugin: %s inititalizitaion stopped errorcode = %i.\n", name_.c_str(), error.GetCode()));
    return error.GetCode();
  }
  UserLog(logSlot_, LogLevel::kError, FormatStr("Plugin: %s not registered.\n", name_.c_str()));
  return kNotFound;
}

ResultCode PluginDll::LoadModule() {
  module_ = platform::LoadedModule(name_);
  if (!module_) {
    UserLog(logSlot_, LogLevel::kError, FormatStr("Can not load plugin: %s.\n", name_.c_str()));
    return kNotFound;
  }

  ResultCode result = kOk;
  const auto require = [&]<typename Function>(Function*& entry, const char* symbol) {
    entry = reinterpret_cast<Function*>(platform::FindSymbol(module_.handle(), symbol));
    if (entry != nullptr) return;
    UserLog(logSlot_, LogLevel::kError, FormatStr("Plugin %s does not contais %s function.\n", name_.c_str(), symbol));
    result = kNotFound;
  };
  require(initDll_, "InitDll");
  require(deInitDll_, "DeInitDll");
  require(extDelete_, "ExtDelete");
  return result;
}

ResultCode PluginDll::CheckVersion() const {
  const FileVersion file(name_);
  const Version version = {file.major, file.minor, file.release, file.build};
  if (version == registeredVersion_) return kOk;

  const std::string versions =
      "plugin version " + VersionText(version) + " and registered version " + VersionText(registeredVersion_);
  if (version > registeredVersion_) {
    UserLog(logSlot_, LogLevel::kWarning,
            FormatStr("Plugin: %s inititalizitaion warning %s.\n", name_.c_str(), versions.c_str()));
    return kOk;
  }
  UserLog(logSlot_, LogLevel::kError,
          FormatStr("Plugin: %s inititalizitaion error - %s.\n        Inititalizitaion stopped errorcode = %i.\n",
                    name_.c_str(), versions.c_str(), kVersionMismatch));
  return kVersionMismatch;
}

void PluginDll::ResolveFunctions() {
  for (PluginFunc& function : functions_) {
    function.address = reinterpret_cast<PluginFunction*>(platform::FindSymbol(module_.handle(), function.name));
    if (function.address != nullptr) continue;
    UserLog(logSlot_, LogLevel::kWarning,
            FormatStr("Plugin: %s inititalizitaion warning: cannot found registered function %s in module.\n",
                      name_.c_str(), function.name.c_str()));
  }
  std::erase_if(functions_, [](const PluginFunc& function) { return function.address == nullptr; });
}

const PluginFunc* PluginDll::FindFunction(std::string_view name) const {
  const auto found = std::ranges::find_if(functions_, [&](const auto& each) { return EqualsNoCase(each.name, name); });
  return found == functions_.end() ? nullptr : &*found;
}

const PluginFunc* PluginDll::FindFunction(int32_t id) const {
  const auto found = std::ranges::find(functions_, id, &PluginFunc::id);
  return found == functions_.end() ? nullptr : &*found;
}

ResultCode PluginDll::Init(SrvSlot slot, platform::ModuleHandle serverModule) const {
  return Enter(initDll_, slot, serverModule);
}

ResultCode PluginDll::DeInit(SrvSlot slot) const {
  return Enter(deInitDll_, slot) == kUnhandledException ? kUnhandledException : kOk;
}

ResultCode PluginDll::Call(const PluginFunc& function, SrvSlot slot, void* input, void** output, uint32_t* size) const {
  *output = nullptr;
  void* block = nullptr;
  const ScopeGuard release([&] {
    if (block != nullptr) Enter(extDelete_, block);
    if (*output == nullptr) *size = 0;
  });

  try {
    const ServerAccess lifted(ServerAccess::kLifted);
    const ResultCode result = function.address(slot, input, &block, size);
    if (block != nullptr && *size > 0) *output = MallocBuffer::Copy(block, *size).Release();
    return result;
  } catch (...) {
    // Thrown by the package itself, by the server on its behalf, or by the copy of what it handed back: its report says
    // which, and why. The caller learns only that the call stopped, whatever the exception's own code.
    ReportCurrentException(logSlot_);
  }
  UserLog(
      logSlot_, LogLevel::kError,
      FormatStr("Plugin: %s.%s exec stopped errorcode = %i.\n", name_.c_str(), function.name.c_str(), kOutOfMemory));
  return kOutOfMemory;
}

}  // namespace keldb

#include "platform/Module.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Ascii.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/Settings.h"
#include "platform/SystemError.h"

namespace keldb::platform {
namespace {

// Hands out one token per module file. A token holds no reference: each use opens the module again if it is still
// loaded, so a stale token fails cleanly.
class Tokens {
 public:
  // `file` is the loader's name for the module, which is empty for the executable.
  ModuleHandle Of(const std::string& file) {
    const std::lock_guard lock(mutex_);
    auto found = std::ranges::find(files_, file);
    if (found == files_.end()) found = files_.insert(found, file);
    return static_cast<ModuleHandle>(found - files_.begin()) + 1;
  }

  std::optional<std::string> File(ModuleHandle module) {
    const std::lock_guard lock(mutex_);
    if (module == kNoModule || module > files_.size()) return std::nullopt;
    return files_[module - 1];
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> files_;
};

Tokens& TheTokens() {
  static Tokens tokens;
  return tokens;
}

// The names of the libraries at run time. The unversioned names are links for the linker, which an installation of the
// run-time files alone does not have.
constexpr char kServerFile[] = "libkeldb.so." KELDB_SOVERSION;
constexpr char kClientFile[] = "libkeldbcli.so." KELDB_SOVERSION;

void* OpenFile(const std::string& file, int flags) {
  return dlopen(file.empty() ? nullptr : file.c_str(), RTLD_LAZY | RTLD_LOCAL | flags);
}

void* OpenLibrary(const std::string& fileName, int flags) {
  const std::string folder = FolderOf(ModulePath(ThisModule()));
  for (const std::string& place : {folder, folder + "../lib/", std::string()}) {
    if (void* library = OpenFile(place + fileName, flags)) return library;
  }
  return nullptr;
}

void* OpenServer(int flags) {
  const ModuleHandle self = ThisModule();
  if (FindSymbol(self, "SrvInitSessions") != nullptr) return OpenFile(TheTokens().File(self).value_or(""), RTLD_NOLOAD);
  return OpenLibrary(kServerFile, flags);
}

void* OpenPlugin(std::string_view name, int flags) {
  if (name.empty() || name.find_first_of(kSeparators) != std::string_view::npos) return nullptr;
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    if (EqualsNoCase(name.substr(dot), ".dll") || EqualsNoCase(name.substr(dot), ".so")) name = name.substr(0, dot);
  }
  // A plug-in leaves the server's exports undefined, so they must be global, however the host has loaded the server.
  if (void* server = OpenFile(TheTokens().File(ThisModule()).value_or(""), RTLD_NOLOAD | RTLD_GLOBAL)) dlclose(server);
  const std::string file = ResolvePath(HomeDirectory() + "plugins/" + std::string(name) + ".so");
  return file.empty() ? nullptr : dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | flags);
}

void* Open(std::string_view name, int flags) {
  void* library = EqualsNoCase(name, kServerModuleName)   ? OpenServer(flags)
                  : EqualsNoCase(name, kClientModuleName) ? OpenLibrary(kClientFile, flags)
                                                          : OpenPlugin(name, flags);
  if (library == nullptr) Fail(kModuleNotFound);
  return library;
}

ModuleHandle HandleOf(void* library) {
  link_map* map = nullptr;
  if (library == nullptr || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0) return kNoModule;
  return TheTokens().Of(map->l_name);
}

}  // namespace

LoadedModule::LoadedModule(std::string_view name) : library_(Open(name, 0)) {}

LoadedModule::LoadedModule(LoadedModule&& other) noexcept : library_(std::exchange(other.library_, nullptr)) {}

LoadedModule& LoadedModule::operator=(LoadedModule&& other) noexcept {
  LoadedModule taken(std::move(other));
  std::swap(library_, taken.library_);
  return *this;
}

LoadedModule::~LoadedModule() {
  if (library_ != nullptr) dlclose(library_);
}

ModuleHandle LoadedModule::handle() const { return HandleOf(library_); }

ModuleHandle FindModule(std::string_view name) {
  if (name.empty()) return TheTokens().Of("");
  void* library = Open(name, RTLD_NOLOAD);
  const ModuleHandle module = HandleOf(library);
  if (library != nullptr) dlclose(library);
  return module;
}

ModuleHandle ModuleOfAddress(const void* address) {
  Dl_info info;
  void* map = nullptr;
  if (dladdr1(address, &info, &map, RTLD_DL_LINKMAP) == 0) {
    Fail(kModuleNotFound);
    return kNoModule;
  }
  return TheTokens().Of(static_cast<link_map*>(map)->l_name);
}

ModuleHandle ThisModule() {
  static const char kAnchor = 0;
  static const ModuleHandle kSelf = ModuleOfAddress(&kAnchor);
  return kSelf;
}

std::string ModulePath(ModuleHandle module) {
  if (module == kNoModule) return ExecutablePath();
  const auto file = TheTokens().File(module);
  if (!file) {
    Fail(kModuleNotFound);
    return {};
  }
  return file->empty() ? ExecutablePath() : *file;
}

void* FindSymbol(ModuleHandle module, const std::string& name) {
  const auto file = TheTokens().File(module);
  void* library = file ? OpenFile(*file, RTLD_NOLOAD) : nullptr;
  if (library == nullptr) {
    Fail(kModuleNotFound);
    return nullptr;
  }
  void* symbol = dlsym(library, name.c_str());
  // dlsym also searches the module's dependencies, where a name such as "system" would be found.
  if (symbol != nullptr && ModuleOfAddress(symbol) != module) symbol = nullptr;
  dlclose(library);
  if (symbol == nullptr) Fail(kProcedureNotFound);
  return symbol;
}

std::optional<std::array<uint32_t, 4>> ReadModuleVersion(std::string_view name) {
  const LoadedModule module(name);
  const void* symbol = FindSymbol(module.handle(), "KelFileVersion");
  if (symbol == nullptr) return std::nullopt;
  std::array<uint32_t, 4> version;
  std::memcpy(version.data(), symbol, sizeof version);
  return version;
}

}  // namespace keldb::platform

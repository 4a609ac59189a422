// Shared libraries, known by the names that callers and stored registrations use:
//
//   keldb.dll      libkeldb.so, or the program itself when the server is linked into it
//   keldbcli.dll   libkeldbcli.so
//   any other      the plug-in plugins/NAME.so in the home directory; NAME may end in ".dll" or ".so"
//
// The two libraries are looked for beside the asking module, in ../lib from it, then by the system's search.
// Everything here is thread-safe, and a failure leaves the thread's last error.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace keldb::platform {

// Stands for one loaded module. It is a token rather than an address because plug-ins receive it as a 32-bit word.
using ModuleHandle = uint32_t;
inline constexpr ModuleHandle kNoModule = 0;

inline constexpr std::string_view kServerModuleName = "keldb.dll";
inline constexpr std::string_view kClientModuleName = "keldbcli.dll";

// Keeps a module loaded for as long as it lives.
class LoadedModule {
 public:
  LoadedModule() = default;
  // Empty when the module cannot be loaded. A name that holds a path separator never loads.
  explicit LoadedModule(std::string_view name);
  LoadedModule(LoadedModule&& other) noexcept;
  LoadedModule& operator=(LoadedModule&& other) noexcept;
  ~LoadedModule();

  explicit operator bool() const { return library_ != nullptr; }
  ModuleHandle handle() const;

  // Leaves the module loaded until the process ends. This object becomes empty.
  void KeepLoaded() { library_ = nullptr; }

 private:
  void* library_ = nullptr;
};

// The handle of a module that is loaded already, valid while it stays so; kNoModule when there is none.
ModuleHandle FindModule(std::string_view name);  // An empty name stands for the executable.
ModuleHandle ModuleOfAddress(const void* address);
ModuleHandle ThisModule();

// The module's file, empty on failure. kNoModule stands for the executable.
std::string ModulePath(ModuleHandle module);

// What the module exports under that name, or null.
void* FindSymbol(ModuleHandle module, const std::string& name);

// The module's exported `KelFileVersion`. The module is loaded for the moment if it is not yet.
std::optional<std::array<uint32_t, 4>> ReadModuleVersion(std::string_view name);

}  // namespace keldb::platform

#include "tablelib/FunctionLoader.h"

#include <initializer_list>
#include <utility>

#include "platform/Locale.h"
#include "platform/Settings.h"
#include "utils/error/KelExcept.h"

namespace keldb {

void ServerEntryBase::ThrowEmpty() const { Throw(kFunctionUnavailable, name_); }

void FunctionLoader::Resolve(platform::ModuleHandle module) {
#define KELDB_EXPORT_ENTRY(name) &pf##name,
#define KELDB_CALL_ENTRY(name, ...) &name,
  const std::initializer_list<ServerEntryBase*> entries = {KELDB_SERVER_ENTRIES(KELDB_EXPORT_ENTRY, KELDB_CALL_ENTRY)};
#undef KELDB_EXPORT_ENTRY
#undef KELDB_CALL_ENTRY
  for (ServerEntryBase* entry : entries) {
    const bool bindable = module != platform::kNoModule && entry->symbol_ != nullptr;
    entry->address_ = bindable ? platform::FindSymbol(module, entry->symbol_) : nullptr;
  }
}

void FunctionLoader::LoadClient() {
  platform::LoadedModule client(platform::kClientModuleName);
  if (!client) return;
  Resolve(client.handle());
  ownModule_ = std::move(client);
  // The connection entries that name the server's databases are in its home directory.
  platform::BecomeClientOfServer();
}

void FunctionLoader::Clear() {
  Resolve(platform::kNoModule);
  ownModule_ = {};
}

void SetProgramLocale(std::string_view name) {
  const platform::Locale* locale = platform::FindLocale(name);
  if (locale == nullptr) Throw(kInvalidParameter, name);
  platform::SetCurrentLocale(*locale);
}

}  // namespace keldb

#include "engine/TablespaceLease.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "dictionary/KelCountryTable.h"
#include "engine/IntentFile.h"
#include "engine/SpanningCommit.h"
#include "platform/FileSystem.h"
#include "platform/Immortal.h"
#include "platform/Path.h"
#include "utils/error/KelExcept.h"
#include "utils/file/DatabaseFiles.h"

namespace keldb::engine {
namespace {

struct OpenTablespace {
  std::unique_ptr<Tablespace> tablespace;
  int leases = 0;
  bool exclusive = false;
};

// The tablespaces that the process has open. The functions below need the mutex.
struct Registry {
  std::mutex mutex;
  std::map<TablespaceId, OpenTablespace> open;
};

Registry& TheRegistry() {
  static platform::Immortal<Registry> instance;
  return *instance;
}

std::string DictionaryPath(const TablespaceId& id) {
  return platform::JoinPath(id.directory, id.name).append(kDictionaryExtension);
}

DbStruct LoadDictionary(const TablespaceId& id) {
  const std::string path = DictionaryPath(id);
  DbStruct dictionary;
  try {
    if (dictionary.LoadFile(path, id.name, -1) != kOk) throw Failure::OfLastError(path);
  } catch (const DbDescError&) {
    throw Failure(Status::kCorrupt, path);
  }
  return dictionary;
}

std::unique_ptr<Tablespace> Load(const TablespaceId& id, const KelCountryTable& table) {
  return std::make_unique<Tablespace>(id.directory, LoadDictionary(id), table);
}

// Finishes the commit of one intent file, or discards the file if the commit never began to store.
void Settle(const Registry& registry, const TablespaceId& ownerId, const KelCountryTable& table) {
  std::unique_ptr<Tablespace> owner;
  try {
    if (platform::Exists(DictionaryPath(ownerId))) owner = Load(ownerId, table);
  } catch (const Failure& failure) {
    // The process that has the owner open has settled what it found, so this commit is one of its own, under way.
    if (failure.status() == Status::kInUse) return;
    throw;
  }

  const IntentFile intent(ownerId.directory, ownerId.name);
  for (const IntentPart& part : intent.Read()) {
    const TablespaceId id = {ownerId.directory, part.tablespace};
    if (registry.open.contains(id) || !platform::Exists(DictionaryPath(id))) continue;
    FinishPart(id == ownerId ? *owner : *Load(id, table), part);
  }
  intent.Remove();
}

// A tablespace that is open and not fenced lacks no part of any commit: what was there was settled when it was opened.
// So an intent file whose owner is open belongs to a commit under way, or to one that is complete.
void SettleDirectory(const Registry& registry, const std::string& directory, const KelCountryTable& table) {
  for (const auto& [id, entry] : registry.open) {
    if (id.directory == directory && entry.tablespace->health() == Status::kInDoubt) entry.tablespace->RequireHealth();
  }
  for (std::string& owner : IntentFile::ListOwners(directory)) {
    const TablespaceId id = {directory, std::move(owner)};
    if (!registry.open.contains(id)) Settle(registry, id, table);
  }
}

void RequireUsable(const Tablespace& tablespace, OpenMode mode) {
  const Status health = tablespace.health();
  if (health == Status::kInDoubt || (mode == OpenMode::kShared && health != Status::kNoDataFile)) {
    tablespace.RequireHealth();
  }
}

}  // namespace

TablespaceId TablespaceId::Find(const std::string& directory, std::string_view name) {
  TablespaceId id = {platform::CanonicalPath(directory.empty() ? "." : directory), std::string(name)};
  const auto file = platform::GetStatus(DictionaryPath(id));
  if (!file || id.directory.empty() || name.empty() || std::ranges::any_of(name, platform::IsSeparator)) {
    throw Failure(Status::kBadDatabase, DictionaryPath(id));
  }
  id.name = file->name.substr(0, file->name.size() - std::string_view(kDictionaryExtension).size());
  return id;
}

TablespaceLease::TablespaceLease(TablespaceId id, OpenMode mode, const std::string& characterTableDirectory)
    : id_(std::move(id)), mode_(mode) {
  auto& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  auto entry = registry.open.find(id_);
  if (entry == registry.open.end()) {
    const KelCountryTable table(
        platform::JoinPath(characterTableDirectory.empty() ? id_.directory : characterTableDirectory, ""));
    SettleDirectory(registry, id_.directory, table);
    std::unique_ptr<Tablespace> tablespace = Load(id_, table);
    RequireUsable(*tablespace, mode);
    if (tablespace->HasStaleKeys()) tablespace->RebuildKeys();
    entry = registry.open.emplace(id_, OpenTablespace{std::move(tablespace)}).first;
  } else {
    const Tablespace& tablespace = *entry->second.tablespace;
    if (entry->second.exclusive || mode == OpenMode::kExclusive)
      throw Failure(Status::kUnavailable, DictionaryPath(id_));
    RequireUsable(tablespace, mode);
    // The caller sizes its buffers by the file as it is now.
    if (LoadDictionary(id_).ToImage() != tablespace.layout().dictionary().ToImage()) {
      throw Failure(Status::kWrongDictionary, DictionaryPath(id_), "replaced while the tablespace is open");
    }
  }
  ++entry->second.leases;
  entry->second.exclusive = mode == OpenMode::kExclusive;
  tablespace_ = entry->second.tablespace.get();
}

TablespaceLease::~TablespaceLease() {
  auto& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  const auto entry = registry.open.find(id_);
  if (--entry->second.leases > 0) return;
  const bool inDoubt = tablespace_->health() == Status::kInDoubt;
  registry.open.erase(entry);
  // Closed data files may be copied, so half a commit should not wait in them for the next open.
  try {
    if (inDoubt) SettleDirectory(registry, id_.directory, KelCountryTable(platform::JoinPath(id_.directory, "")));
  } catch (const std::exception&) {
    // Another tablespace of that commit is still open, or the disk is still failing.
  }
}

bool TablespaceLease::MakeExclusive() {
  auto& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  OpenTablespace& entry = registry.open.at(id_);
  if (entry.leases > 1) return false;
  entry.exclusive = true;
  mode_ = OpenMode::kExclusive;
  return true;
}

}  // namespace keldb::engine

#include "engine/TablespaceLease.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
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

// Null while the first lease opens it or the last closes it: the walk of a large data file takes a while, which others
// of the same tablespace wait out, and others of the process do not.
struct OpenTablespace {
  std::unique_ptr<Tablespace> tablespace;
  int leases = 0;
  bool exclusive = false;
};

// The tablespaces that the process has open or is opening. The functions below need the mutex.
struct Registry {
  std::mutex mutex;
  std::condition_variable changed;  // Whenever a placeholder is filled or removed.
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
  } catch (const DbDescError& error) {
    const StrVector& why = error.GetArgs();
    throw Failure::OfDamage(path, why.empty() ? "it is no dictionary" : why.front());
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
    const Tablespace* tablespace = entry.tablespace.get();
    if (id.directory == directory && tablespace != nullptr && tablespace->health() == Status::kInDoubt) {
      tablespace->RequireHealth();
    }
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

// Settling needs the registry to itself, since it must know what is open; the tablespace is then opened outside it,
// under a placeholder. A tablespace in the registry lacks no part of any commit, and none can begin in it before it
// is open, so the others' settling passes it by meanwhile.
TablespaceLease::TablespaceLease(TablespaceId id, OpenMode mode, const std::string& characterTableDirectory,
                                 std::function<void(const std::exception&)> onCloseFailure)
    : id_(std::move(id)), mode_(mode), onCloseFailure_(std::move(onCloseFailure)) {
  auto& registry = TheRegistry();
  std::unique_lock lock(registry.mutex);
  auto entry = registry.open.find(id_);
  for (; entry != registry.open.end() && entry->second.tablespace == nullptr; entry = registry.open.find(id_)) {
    registry.changed.wait(lock);
  }
  if (entry == registry.open.end()) {
    const KelCountryTable table(
        platform::JoinPath(characterTableDirectory.empty() ? id_.directory : characterTableDirectory, ""));
    SettleDirectory(registry, id_.directory, table);
    entry = registry.open.emplace(id_, OpenTablespace{}).first;
    lock.unlock();
    std::unique_ptr<Tablespace> tablespace;
    std::exception_ptr failure;
    try {
      tablespace = Load(id_, table);
      RequireUsable(*tablespace, mode);
      if (tablespace->HasStaleKeys()) tablespace->RebuildKeys();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    registry.changed.notify_all();
    if (failure) {
      registry.open.erase(entry);
      // Under the mutex, so that the data file is given up before another lease may claim it.
      tablespace.reset();
      std::rethrow_exception(failure);
    }
    entry->second.tablespace = std::move(tablespace);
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

// Closing happens under a placeholder too: storing the counters syncs, and unmapping a large file takes a while.
TablespaceLease::~TablespaceLease() {
  auto& registry = TheRegistry();
  std::unique_lock lock(registry.mutex);
  const auto entry = registry.open.find(id_);
  if (--entry->second.leases > 0) return;
  std::unique_ptr<Tablespace> closing = std::move(entry->second.tablespace);
  lock.unlock();
  try {
    closing->StoreCounters();
  } catch (const std::exception& error) {
    if (onCloseFailure_) onCloseFailure_(error);
  }
  const bool inDoubt = closing->health() == Status::kInDoubt;
  closing.reset();
  lock.lock();
  registry.open.erase(entry);
  registry.changed.notify_all();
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

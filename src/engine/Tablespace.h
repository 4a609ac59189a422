#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Changes.h"
#include "engine/Failure.h"
#include "engine/Layout.h"
#include "engine/LockTable.h"
#include "engine/Store.h"
#include "platform/File.h"

namespace keldb::engine {

// A tablespace as all the tasks of the process share it: layout, store, counters and locks. Thread-safe, but for the
// administrative calls, which need it to themselves. Errors are thrown as Failure.
class Tablespace {
 public:
  // A data file that is missing or unusable leaves the tablespace in bad health, so that it can still be initialised.
  Tablespace(std::string directory, DbStruct dictionary, const KelCountryTable& table);

  const std::string& directory() const { return directory_; }
  const std::string& name() const { return layout_.dictionary().GetName(); }
  const Layout& layout() const { return layout_; }
  LockTable& locks() { return locks_; }

  Status health() const {
    const Status status = health_.load(std::memory_order_acquire);
    return status == Status::kOk && store_ && store_->isDamaged() ? Status::kCorrupt : status;
  }
  void RequireHealth() const {
    if (const Status status = health(); status != Status::kOk) [[unlikely]]
      throw Failure(status, dataPath_, status == damage_.status() ? damage_.reason() : "");
  }
  // Refuses all further use, until the next open has settled a commit whose outcome is unknown.
  void Fence() { health_ = Status::kInDoubt; }

  // Needs health and a record type.
  const Store& store() const { return *store_; }

  Address NewAddress();
  Stamp NewStamp() { return nextStamp_++; }
  // Stores the counters as far as aborted transactions drew them, for the last user to close the tablespace.
  void StoreCounters();

  // Returns when the changes are on disk. Commits that wait together share one write transaction and its syncs.
  void Commit(const Changes& changes);

  // The parts of a commit, for one that spans tablespaces. The other two need the turn, and it keeps all commits out.
  [[nodiscard]] std::unique_lock<std::mutex> TakeTurn() { return std::unique_lock(turn_); }
  StoreHeader Header() const;
  // Stores the changes with this header's span sequence, and with counters no lower than its.
  void Apply(const Changes& changes, const StoreHeader& header);

  // Administration. Each is one write transaction, and no reader of the store may be left.
  void Initialize();
  void EmptyRecordTypes(const std::vector<const RecordLayout*>& records);
  void RebuildKeys();
  // For a character table that is not the one the keys were built with.
  bool HasStaleKeys() const { return health() == Status::kOk && store_ && !HasCurrentCollation(); }

 private:
  struct Committer {
    const Changes* changes;
    bool done = false;
    std::exception_ptr error = nullptr;
  };

  bool HasCurrentCollation() const { return stored_.collationFingerprint == layout_.CollationFingerprint(); }
  const KeyLayout* FindOversizedKey() const;
  void ClaimDataFile(platform::Disposition disposition);
  void OpenStore();
  void RequireUnusedNextAddress(const Store& store) const;
  void CreateStore();
  void CreateMarkerFiles() const;
  void BuildKey(Store::Writer& writer, const RecordLayout& record, const KeyLayout& key) const;
  std::string DuplicateOf(Store::Writer& writer, const RecordLayout& record, const KeyLayout& key,
                          std::string_view value) const;
  void CommitGroup(const std::vector<Committer*>& group);
  void Finish(Store::Writer& writer, const StoreHeader& header);

  const std::string directory_;
  const Layout layout_;
  std::string dataPath_;  // Empty when the dictionary has no record type.
  platform::File claim_;  // Keeps other processes out. Declared before the store, so it is given up after it.
  std::unique_ptr<Store> store_;
  std::atomic<Status> health_ = Status::kOk;
  // What made the data file unusable when it was opened.
  Failure damage_{Status::kOk, ""};
  LockTable locks_;

  std::atomic<uint64_t> nextAddress_ = 1;
  std::atomic<Stamp> nextStamp_ = 1;

  std::mutex turn_;
  StoreHeader stored_;  // As last committed. Guarded by turn_.

  std::mutex queueMutex_;
  std::condition_variable groupDone_;
  std::vector<Committer*> queue_;
  bool groupRunning_ = false;
};

}  // namespace keldb::engine

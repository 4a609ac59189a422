#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Changes.h"
#include "engine/Keys.h"

struct MDB_cursor;
struct MDB_env;
struct MDB_txn;

namespace keldb::engine {

// What a data file says about itself. It is rewritten by every commit.
struct StoreHeader {
  bool operator==(const StoreHeader&) const = default;

  uint32_t format = 1;
  uint32_t fieldsFingerprint = 0;
  uint32_t collationFingerprint = 0;
  Stamp nextStamp = 1;
  uint64_t nextAddress = 1;
  // Counts the commits that this tablespace shared with others, from a random start.
  uint64_t spanSequence = 0;
};

// The trees of one data file, in LMDB. This is all that the engine knows of that library. The store is thread-safe;
// its readers and writers belong to one thread at a time. Every error is thrown as a Failure.
class Store {
 public:
  class Cursor;
  class Reader;
  class Snapshot;
  class Writer;

  // Opens the file, which no other store in any process may have open. A file without content becomes a store with
  // the header `fresh`; any other must have the same format and fields.
  Store(std::string path, TreeId treeCount, const StoreHeader& fresh);
  // Leaves only the data file behind.
  ~Store();

  const std::string& path() const { return path_; }
  // As found when the file was opened.
  const StoreHeader& openingHeader() const { return openingHeader_; }
  // Grows after each commit that changed the tree, so what was read under one value holds while the value does.
  uint64_t Version(TreeId tree) const { return versions_[tree].load(std::memory_order_acquire); }
  uint64_t BytesUsed() const;
  // Once LMDB has said that a page is damaged, the file was changed while open, and the store is not read again.
  bool isDamaged() const { return damaged_.load(std::memory_order_relaxed); }

 private:
  void OpenEnvironment();
  void ReserveLockTable() const;
  static void ReportStop(MDB_env* env, const char* message);
  void OpenTrees(const StoreHeader& fresh);
  void CloseEnvironment();
  void Check(int result) const;
  bool IsOnFullDisk() const;

  std::string path_;
  MDB_env* env_ = nullptr;
  unsigned mainTree_ = 0;
  std::vector<unsigned> trees_;
  std::vector<std::atomic<uint64_t>> versions_;
  StoreHeader openingHeader_;
  mutable std::atomic<bool> damaged_ = false;
};

// A place in a tree. The moves answer whether there is an entry; key() and value() point into the store, and are valid
// until the snapshot ends or the writer writes.
class Store::Cursor {
 public:
  bool Find(std::string_view key);
  bool SeekAtOrAfter(std::string_view bound);
  bool SeekBefore(std::string_view bound);
  bool Next();
  bool Prev();

  std::string_view key() const { return key_; }
  std::string_view value() const { return value_; }

 private:
  friend class Store::Snapshot;
  friend class Store::Writer;

  Cursor(const Store& store, MDB_cursor* cursor) : store_(&store), cursor_(cursor) {}
  bool Move(int operation, std::string_view key = {});

  const Store* store_;
  MDB_cursor* cursor_;
  std::string_view key_;
  std::string_view value_;
};

// What snapshots are made of, kept between them: from the second on, taking one locks and allocates nothing. A reader
// holds back no pages while it has no snapshot.
class Store::Reader {
 public:
  explicit Reader(const Store& store) : store_(store), cursors_(store.trees_.size()) {}
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  const Store& store() const { return store_; }

 private:
  friend class Store::Snapshot;

  const Store& store_;
  MDB_txn* txn_ = nullptr;
  std::vector<MDB_cursor*> cursors_;
};

// The store as last committed. A reader has one snapshot at a time, and a snapshot one cursor for each tree.
class Store::Snapshot {
 public:
  explicit Snapshot(Reader& reader);
  ~Snapshot();
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  Cursor Open(TreeId tree);
  uint64_t Count(TreeId tree) const;

 private:
  Reader& reader_;
};

// The store's one write transaction; rolled back unless committed. Puts are fastest in ascending order, tree by tree.
class Store::Writer final : public ChangeSink {
 public:
  explicit Writer(Store& store);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void Put(TreeId tree, std::string_view key, std::string_view value) override;
  void Erase(TreeId tree, std::string_view key) override;
  void Clear(TreeId tree);
  // Sees what has been written. Valid until the next call on the writer.
  Cursor Open(TreeId tree);

  // Returns when everything is on disk. After a Failure nothing is, unless its status is kInDoubt.
  void Commit(const StoreHeader& header);

 private:
  friend class Store;

  void Select(TreeId tree);
  void Deselect();

  Store& store_;
  MDB_txn* txn_ = nullptr;
  std::vector<bool> changed_;
  // The tree in work, and a bound that none of its keys is above.
  std::optional<TreeId> selected_;
  MDB_cursor* cursor_ = nullptr;
  TreeKey greatest_;
};

}  // namespace keldb::engine

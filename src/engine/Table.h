#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Changes.h"
#include "engine/Layout.h"
#include "engine/Status.h"
#include "engine/TreeView.h"
#include "utils/container/FunctionRef.h"

namespace keldb::engine {

enum class Move { kFirst, kLast, kNext, kPrev };

// One record type as one task sees it: its records and keys with the task's pending writes, a position in each of
// those orders, and a copy of the record that the task reached last. Locks and transactions are the caller's business.
class Table {
 public:
  class Key;

  Table(Store::Reader& reader, const RecordLayout& layout);

  const RecordLayout& layout() const { return layout_; }
  // Null when the field is no key of this type.
  Key* FindKey(int32_t field);

  // These answer kOk, having reached a record, or kNotFound.
  Status Step(Move move);
  Status Step(Key& key, Move move);
  Status Find(Key& key, const void* value);
  Status GoTo(Address address);

  // The record reached last; 0 when there is none.
  Address address() const { return address_; }
  // Brings the copy up to date; false when the record no longer exists. What follows needs an up-to-date copy.
  [[nodiscard]] bool Refresh();
  Stamp stamp() const { return StampOf(record_); }
  const char* image() const { return ImageOf(record_); }
  void SyncKeys();
  // kOk, or kDuplicate without a change.
  Status Rewrite(Stamp stamp, const void* image);
  void Delete();

  // What a new record is stored under; drawn only for a record that goes in.
  struct NewPlace {
    Address address;
    Stamp stamp;
  };
  // Stores the image as a new record: kOk, or kDuplicate without a change when a unique key holds its value already.
  // `claim` runs once every unique key has been tested, and only then.
  Status Insert(const void* image, FunctionRef<NewPlace()> claim);
  // The stored form of a record, empty when there is none; valid until the next call.
  std::string_view Peek(Address address);
  uint64_t Count();

  void WriteTo(ChangeSink& sink) const;
  void DropPending();

 private:
  static constexpr uint64_t kNoVersion = UINT64_MAX;

  // A place in a tree: on a key, or just to one side of it after a step that found nothing there. The key need not be
  // in the tree.
  class Position {
   public:
    bool isSet() const { return side_ != Side::kNowhere; }
    std::string_view key() const { return key_.view(); }
    TreeKey& Set() {
      side_ = Side::kOn;
      return key_;
    }
    // Where the search for a move starts.
    std::string_view Bound(Move move);
    void StandPast(Move move);

   private:
    enum class Side { kNowhere, kBefore, kOn, kAfter };

    Side side_ = Side::kNowhere;
    TreeKey key_;
  };

  uint64_t StoredVersion() const { return reader_.store().Version(layout_.tree); }
  void Reach(std::string_view treeKey, std::string_view record, uint64_t version);
  void Reach(Key& key, const Hit& hit, uint64_t version);
  void PutRecord(Address address, Stamp stamp, const void* image);

  Store::Reader& reader_;
  const RecordLayout& layout_;

  Address address_ = 0;
  bool gone_ = false;
  std::string record_;
  uint64_t version_ = kNoVersion;  // Of the store, no later than record_ was read.
  int64_t pendingGrowth_ = 0;

  std::vector<std::unique_ptr<Key>> keys_;
  Position position_;
  TreeView records_;
};

class Table::Key {
 public:
  Key(Store::Reader& reader, const KeyLayout& layout, const RecordLayout& record)
      : layout_(layout), entries_(reader, layout.tree, record) {}

 private:
  friend class Table;

  const KeyLayout& layout_;
  // The record, and its content by the stamp, from which the position was taken; 0 after a failed find.
  Address address_ = 0;
  Stamp stamp_ = 0;
  // Set from a find for as long as steps stay on the value found, where a walk over duplicates is likely to stop.
  bool onFoundValue_ = false;
  Position position_;
  TreeView entries_;
  // The entry of the record being inserted, encoded once for the test of a unique key and for the write.
  TreeKey newEntry_;
};

}  // namespace keldb::engine

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Keys.h"
#include "engine/Layout.h"
#include "engine/Store.h"

namespace keldb::engine {

// Searches one stored tree through a copy of a stretch of it, with the records that its entries name.
//
// A task may not keep a snapshot between calls, so without the copy every step would be a search from the root. The
// stretch is one entry after a jump and grows for as long as a walk goes on; a commit to the record type ends it.
// What a search answers is valid until the next.
class ReadAhead {
 public:
  ReadAhead(Store::Reader& reader, TreeId tree, const RecordLayout& record)
      : reader_(reader), tree_(tree), record_(record) {}

  // What a forward search expects. Reading ahead stops at the first entry that does not start with `prefix`.
  struct Interest {
    std::string_view prefix = {};
    bool onlyPrefix = false;  // Such an entry is of no use to the caller, and may come without its record.
  };

  Hit AtOrAfter(std::string_view bound, const Interest& interest);
  Hit Before(std::string_view bound);

 private:
  static constexpr uint64_t kNoVersion = UINT64_MAX;

  struct Entry {
    uint32_t offset;  // In bytes_, of the key; the record follows it.
    uint16_t keySize;
    uint16_t recordSize;
  };

  Hit HitAt(size_t index) const;
  size_t CountBelow(std::string_view bound) const;
  void Restart(bool walking);
  bool IsFull() const;
  void Append(const Store::Cursor& entry, Store::Cursor* records);
  void ReadForward(std::string_view bound, const Interest& interest);
  void ReadBackward(std::string_view bound);

  Store::Reader& reader_;
  const TreeId tree_;
  const RecordLayout& record_;

  // While the record type has this version, entries_ is all that the tree holds in [low_, high_), in order.
  uint64_t version_ = kNoVersion;
  std::vector<Entry> entries_;
  std::string bytes_;
  size_t limit_ = 1;
  size_t lastHit_ = 0;
  TreeKey low_;
  TreeKey high_;
};

}  // namespace keldb::engine

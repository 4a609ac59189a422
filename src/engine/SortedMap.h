#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "engine/Keys.h"

namespace keldb::engine {

// An ordered map of byte strings for the writes of a transaction, which may be millions. It needs about a third of
// std::map's memory and of its cache misses: the bytes lie in an arena, and sorted blocks of small slots point to them.
// Erasing frees no bytes, so every view that it answers stays valid for as long as the map does.
class SortedMap {
 public:
  bool empty() const { return blocks_.empty(); }

  // Keys are not empty, and both strings are under 64 KiB. All values put under one key have the same size.
  void Put(std::string_view key, std::string_view value = {});
  void Erase(std::string_view key);

  Hit Find(std::string_view key) const;
  Hit AtOrAfter(std::string_view bound) const;
  Hit Before(std::string_view bound) const;

  // Calls `visit` with each Hit, in order.
  template <class Visit>
  void ForEach(Visit visit) const {
    for (const Block& block : blocks_) {
      // The bytes lie in the order in which they came, so in this order each would be a wait for memory.
      for (const Slot& slot : block.slots) __builtin_prefetch(slot.bytes);
      for (const Slot& slot : block.slots) visit(slot.Read());
    }
  }

 private:
  // What the arena grows from.
  class Heap final : public std::pmr::memory_resource {
    void* do_allocate(size_t size, size_t alignment) override;
    void do_deallocate(void* block, size_t size, size_t alignment) override;
    bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
  };

  struct Sizes {
    uint16_t key;
    uint16_t value;
  };

  struct Slot {
    Hit Read() const {
      const auto sizes = LoadUnaligned<Sizes>(bytes);
      return {{bytes + sizeof sizes, sizes.key}, {bytes + sizeof sizes + sizes.key, sizes.value}};
    }

    uint64_t lead;  // The key's first eight bytes as a number, which decides most comparisons.
    char* bytes;    // Sizes, key, value.
  };

  // Never empty. No key in it is below its fence, the first block's aside, and every key of the block before is.
  struct Block {
    Slot fence;
    std::vector<Slot> slots;
  };

  struct Place {
    size_t block;
    size_t slot;  // May be one past the block's last.
  };

  // Where the key is or would be put. The map is not empty.
  Place Locate(std::string_view key) const;
  bool Holds(Place place, std::string_view key) const;
  Slot NewSlot(std::string_view key, std::string_view value);
  void Split(Place full, const Slot& added);

  Heap heap_;
  std::pmr::monotonic_buffer_resource arena_{&heap_};
  std::vector<Block> blocks_;
};

}  // namespace keldb::engine

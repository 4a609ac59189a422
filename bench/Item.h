#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace keldb::bench {

// The record of every table. The id is a unique key, and the batch a key with duplicates.
struct Item {
  static constexpr int32_t kPerBatch = 100;

  // Everything follows from the id, so that whatever is read can be checked.
  static Item WithId(int32_t id) {
    Item item = {id, id / kPerBatch, {}};
    std::fill(std::begin(item.text), std::end(item.text) - 1, LetterOf(id));
    // Orders the texts in a way that has nothing to do with the ids.
    std::ranges::copy(std::to_string(static_cast<uint32_t>(id) * 2654435761u), item.text);
    return item;
  }

  static char LetterOf(int32_t id) { return static_cast<char>('a' + id % 26); }

  void SetText(std::string_view value) { text[value.copy(text, sizeof text - 1)] = '\0'; }

  // Cheap, since its time is added to both sides and would pull the ratio towards 1.
  bool isIntact() const { return batch == id / kPerBatch && text[sizeof text - 2] == LetterOf(id); }

  int32_t id;
  int32_t batch;
  char text[92];
};
static_assert(sizeof(Item) == 100);

inline void Expect(bool condition, const char* what) {
  if (!condition) throw std::runtime_error(std::string("wrong result: ") + what);
}

}  // namespace keldb::bench

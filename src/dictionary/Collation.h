#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace keldb {

class KelCountryTable;

// Turns texts into sort keys: byte strings that memcmp orders as the character table orders the texts, the empty text
// first. No sort key is the beginning of another, so more can be appended to one. Thread-safe.
//
// Two texts have one sort key when KelCountryTable::Compare finds them equal and they are of one length. That function
// is not transitive where a character sorts as two; here such a character always stands for just those two, and its
// sub-sort value is ignored.
class Collation {
 public:
  // Without a loaded table, the order of the character codes.
  explicit Collation(const KelCountryTable& table);

  // The longest sort key of a field of this length. At most four times the length, from a length of 2 on.
  size_t MaxSize(size_t fieldLength) const;
  // Writes the sort key of the text in `field`, which is the whole field: the text ends at a zero byte or with it.
  // `out` has room for MaxSize bytes. Answers the end of what was written.
  char* Encode(std::string_view field, char* out) const;
  // Equal for two collations exactly when they make the same sort keys.
  std::string_view Fingerprint() const;

 private:
  struct Code {
    uint8_t size;
    char bytes[4];
  };

  std::array<Code, 256> codes_{};
  size_t unitSize_ = 1;   // Bytes for one sort character.
  bool expands_ = false;  // Some character sorts as two.
};

}  // namespace keldb

#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dictionary/FieldOrder.h"

namespace keldb {

enum class Direction { kUp, kDown };

// A field, a key or not, as searches see it: the components of a compound key, or else the field alone. Descriptors are
// made when a database opens, so that no search asks the dictionary. Every pointer is to a whole record image unless
// it is called a key value: the components' bytes, each at its offset in the key.
class KeyDescriptor {
 public:
  // Room for the longest key value that a dictionary can describe.
  using KeyBuffer = std::array<uint8_t, INT16_MAX>;

  struct Wildcards {
    bool found = false;
    bool leading = false;  // The value starts with one, so no part of a key can be ruled out.
  };

  KeyDescriptor(const DbStruct& dictionary, int32_t field, const KelCountryTable& table);

  int32_t field() const { return field_; }
  const FieldEntry& entry() const { return entry_; }
  bool isCompound() const { return entry_.type == FieldType::kCompoundKey; }

  // The record's key value, which lies in the record itself or in `buffer`.
  const uint8_t* BuildKeyValue(const uint8_t* record, KeyBuffer& buffer) const;
  // The reverse: spreads a key value over the fields of the record.
  void StoreKeyValue(const uint8_t* keyValue, uint8_t* record) const;

  // The order of the first component that differs.
  Order CompareKey(const uint8_t* a, const uint8_t* b) const;
  // kAbove, or kBelow, as soon as any component of `a` is; otherwise the order of the last component.
  Order CompareNotAbove(const uint8_t* a, const uint8_t* b) const { return CompareUnless(Order::kAbove, a, b); }
  Order CompareNotBelow(const uint8_t* a, const uint8_t* b) const { return CompareUnless(Order::kBelow, a, b); }
  // Whether neither the record nor any after it in the key can be within the upper bound.
  bool IsPastBound(const uint8_t* record, const uint8_t* bound) const;

  Wildcards ScanWildcards(const uint8_t* pattern) const;
  // Whether every component of the pattern that has a wildcard matches the record's, and the record's other components
  // are the pattern's or lie beyond them in the direction.
  bool CompareLike(const uint8_t* pattern, const uint8_t* record, Direction direction) const;
  // Cuts each component at its first wildcard, which gives the lowest value that can match.
  void CutAtWildcards(uint8_t* pattern) const;
  // Whether neither the record nor any after it in the key can match the pattern.
  bool IsPastPattern(const uint8_t* record, const uint8_t* pattern) const;

 private:
  struct Part {
    // The place of the first wildcard, or npos.
    size_t FindWildcard(const uint8_t* pattern) const;

    FieldOrder order;
    uint32_t keyOffset;
  };

  Order CompareUnless(Order stop, const uint8_t* a, const uint8_t* b) const;

  int32_t field_;
  FieldEntry entry_;
  std::vector<Part> parts_;
};

}  // namespace keldb

#pragma once

#include <cstdint>
#include <vector>

#include "dictionary/Collation.h"
#include "dictionary/DbStruct.h"
#include "engine/Keys.h"

namespace keldb::engine {

// Encodes the values of one key so that memcmp orders them. Equal values, and only those, are encoded alike, and no
// encoded value is the beginning of another. Thread-safe.
class KeyCodec {
 public:
  // `collation` must outlive the codec.
  KeyCodec(const DbStruct& dictionary, int32_t field, const Collation& collation);

  // Whether every value, with an address, fits a TreeKey. Nothing else may be called otherwise.
  bool fits() const { return maxSize_ <= kMaxSize; }
  // The most bytes that a value takes, and the most that fit.
  size_t maxSize() const { return maxSize_; }
  static constexpr size_t kMaxSize = kMaxTreeKeySize - sizeof(Address);

  // From a key value, as Task::FindKey takes it.
  void EncodeValue(const void* value, TreeKey& out) const { Encode(value, &Part::valueOffset, out); }
  // The encoded value of a record's key, to which its address is yet to be appended.
  void EncodeValueOf(const void* image, TreeKey& out) const { Encode(image, &Part::imageOffset, out); }
  // The tree key of a record: its encoded value and its address.
  void EncodeEntry(const void* image, Address address, TreeKey& out) const {
    EncodeValueOf(image, out);
    out.Append(address);
  }

 private:
  enum class Encoding { kBytes, kText, kUnsigned, kSigned, kFloat };

  struct Part {
    Encoding encoding;
    uint32_t size;
    uint32_t imageOffset;
    uint32_t valueOffset;
    const Collation* collation;
  };

  void AddPart(const DbStruct& dictionary, int32_t field, uint32_t valueOffset, const Collation& collation);
  void Encode(const void* source, uint32_t Part::*offset, TreeKey& out) const;

  std::vector<Part> parts_;
  size_t maxSize_ = 0;
};

}  // namespace keldb::engine

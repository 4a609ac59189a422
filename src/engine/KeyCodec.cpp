/*
 * Turns the fields of a key into bytes that memcmp orders as it should the values. The constructor
 * resolves a simple or compound key into parts, each with its encoding, size and offsets. Encode
 * then writes the parts one behind the other, so an earlier part outweighs those after it.
 */
#include "engine/KeyCodec.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "dictionary/KelCountryTable.h"

namespace keldb::engine {
namespace {

constexpr uint64_t kDoubleSign = uint64_t{1} << 63;

const Collation& ByCode() {
  static const Collation kByCode{KelCountryTable()};
  return kByCode;
}

// Puts the most significant byte first, where memcmp begins: 02 01, which is 258 in memory,
// becomes 01 02.
char* PutBigEndian(const char* littleEndian, size_t size, char* out) {
  return std::reverse_copy(littleEndian, littleEndian + size, out);
}

// Bits that order as unsigned numbers the way the values do. Both zeros are one value; so are all NaNs, the greatest.
uint64_t OrderedBits(double value) {
  if (std::isnan(value)) return UINT64_MAX;
  const auto bits = std::bit_cast<uint64_t>(value == 0 ? 0.0 : value);
  // The bits of negative values grow with their magnitude, so they are inverted; the others are
  // lifted above them. The leading 16 bits of -2.0, -1.0 and 1.0 become 3FFF, 400F and BFF0.
  return (bits & kDoubleSign) != 0 ? ~bits : bits | kDoubleSign;
}

}  // namespace

KeyCodec::KeyCodec(const DbStruct& dictionary, int32_t field, const Collation& collation) {
  if (!dictionary.IsCompoundKey(field)) {
    AddPart(dictionary, field, 0, collation);
    return;
  }
  const int32_t firstField = dictionary.GetRecordEntry(RecordTypeOfField(field)).firstField;
  for (const KeyEntry& part : dictionary.GetCompoundKeyFields(field)) {
    // A part's number is made relative to its record and then added to the number of the record's
    // first field: 43 with a firstField of 40 is the record's field 3, counted from 0.
    AddPart(dictionary, field - field % kFieldsPerRecord + part.field - firstField, part.offset, collation);
  }
}

void KeyCodec::AddPart(const DbStruct& dictionary, int32_t field, uint32_t valueOffset, const Collation& collation) {
  const FieldEntry& entry = dictionary.GetFieldEntry(field);
  // Of an array of numbers only the first counts, as in every other comparison.
  Part part = {.encoding = entry.isUnsigned() ? Encoding::kUnsigned : Encoding::kSigned,
               .size = static_cast<uint32_t>(ElementSize(entry.type)),
               .imageOffset = entry.imageOffset(dictionary.GetRecordEntryByIndex(entry.record)),
               .valueOffset = valueOffset,
               .collation = dictionary.IsScrambledText(field) ? &ByCode() : &collation};
  size_t maxSize = part.size;
  if (entry.isText()) {
    part.encoding = Encoding::kText;
    part.size = entry.length;
    maxSize = part.collation->MaxSize(part.size);
  } else if (entry.type == FieldType::kGroup || (entry.type == FieldType::kChar && entry.isUnsigned())) {
    part.encoding = Encoding::kBytes;
    maxSize = part.size = entry.length;
  } else if (entry.type == FieldType::kFloat || entry.type == FieldType::kDouble) {
    part.encoding = Encoding::kFloat;
    // A float is widened to a double before it is encoded, so it takes eight bytes as well.
    maxSize = sizeof(double);
  } else if (entry.type == FieldType::kAddress) {
    part.encoding = Encoding::kUnsigned;
  }
  parts_.push_back(part);
  // Encode writes through a bare pointer and checks no bounds, so fits() depends on this sum being
  // the true maximum of every part.
  maxSize_ += maxSize;
}

void KeyCodec::Encode(const void* source, uint32_t Part::*offset, TreeKey& out) const {
  out.Fill([&](char* end) {
    for (const Part& part : parts_) {
      const char* value = static_cast<const char*>(source) + part.*offset;
      char* const start = end;
      switch (part.encoding) {
        case Encoding::kBytes:
          end = std::copy_n(value, part.size, start);
          break;
        case Encoding::kText:
          end = part.collation->Encode({value, part.size}, start);
          break;
        case Encoding::kUnsigned:
          end = PutBigEndian(value, part.size, start);
          break;
        case Encoding::kSigned:
          // Flipping the sign bit puts negative numbers first: as 16-bit values -1, 0 and 1 become
          // 7FFF, 8000 and 8001.
          end = PutBigEndian(value, part.size, start);
          *start ^= '\x80';
          break;
        case Encoding::kFloat: {
          const uint64_t bits =
              OrderedBits(part.size == sizeof(float) ? LoadUnaligned<float>(value) : LoadUnaligned<double>(value));
          end = PutBigEndian(reinterpret_cast<const char*>(&bits), sizeof bits, start);
          break;
        }
      }
    }
    return end;
  });
}

}  // namespace keldb::engine

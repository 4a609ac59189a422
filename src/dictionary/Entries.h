#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// The entries of a dictionary, byte for byte as a ".dbd" file holds them (docs/schemas.md), and the numbering of
// record types and fields that the whole system shares.

namespace keldb {

// A record type's number is this plus its index in the record table.
inline constexpr int32_t kFirstRecordType = 10000;
// A field's number is its record's index times this, plus its position in the record: data fields first, then
// compound keys.
inline constexpr int32_t kFieldsPerRecord = 1000;

constexpr int32_t RecordTypeOfField(int32_t field) { return kFirstRecordType + field / kFieldsPerRecord; }

enum class FileKind : char { kData = 'd', kKey = 'k' };

enum class KeyKind : char { kNone = 'n', kDuplicates = 'd', kUnique = 'u' };

enum class FieldType : char {
  kFloat = 'f',
  kDouble = 'F',
  kChar = 'c',
  kShort = 's',
  kInt = 'i',
  kLong = 'l',
  kAddress = 'd',
  kGroup = 'g',
  kCompoundKey = 'k',
};

// The size of one value of the type; a longer field is an array. 1 for the types without a size of their own.
constexpr int16_t ElementSize(FieldType type) {
  switch (type) {
    case FieldType::kShort:
      return 2;
    case FieldType::kInt:
    case FieldType::kLong:
    case FieldType::kAddress:
    case FieldType::kFloat:
      return 4;
    case FieldType::kDouble:
      return 8;
    default:
      return 1;
  }
}

struct DictionaryHeader {
  char version[6];
  int16_t pageSize;
  int16_t fileCount;
  int16_t recordCount;
  int16_t fieldCount;
  int16_t setCount;
  int16_t memberCount;
  int16_t sortCount;
  int16_t keyCount;
};
static_assert(sizeof(DictionaryHeader) == 22);

inline constexpr std::string_view kDictionaryVersion = "V3.00\x1A";

struct FileEntry {
  char name[48];  // Relative to the database directory, padded with zeros.
  int16_t descriptor;
  char status;
  FileKind kind;
  int16_t slotsPerPage;
  int16_t slotSize;
  int16_t pageSize;
  int16_t flags;

  std::string_view fileName() const { return {name, strnlen(name, sizeof name)}; }
  // Whether the name is terminated, cannot lead out of the database directory and names a file, not a folder.
  bool hasSafeName() const {
    const std::string_view path = fileName();
    constexpr std::string_view kSeparators = "/\\";
    return !path.empty() && path.size() < sizeof name && kSeparators.find(path.front()) == path.npos &&
           kSeparators.find(path.back()) == path.npos && path.find(':') == path.npos && path.find("..") == path.npos;
  }
};
static_assert(sizeof(FileEntry) == 60);

struct RecordEntry {
  static constexpr int16_t kStamped = 0x01;  // Rewrites and deletes are subject to the change test.
  static constexpr int16_t kHasCompoundKeys = 0x10;

  int16_t file;
  int16_t length;      // Includes a header of `dataOffset` bytes that no record image carries.
  int16_t dataOffset;  // Where the first field starts.
  int16_t firstField;  // Index into the field table.
  int16_t fieldCount;  // Data fields only; the compound keys follow them.
  int16_t flags;

  uint32_t imageSize() const { return static_cast<uint32_t>(length - dataOffset); }
  bool isStamped() const { return (flags & kStamped) != 0; }
};
static_assert(sizeof(RecordEntry) == 12);

struct FieldEntry {
  static constexpr int16_t kGroupMember = 0x02;
  static constexpr int16_t kUnsigned = 0x04;  // On a kChar field: raw bytes, not text.
  static constexpr int16_t kKeyComponent = 0x10;

  KeyKind keyKind;
  FieldType type;
  int16_t length;
  int16_t dimensions[3];
  int16_t keyFile;
  int16_t keyNumber;
  // Of a data field, its offset in the record, header included. Of a compound key, the index of its first component
  // in the key table.
  int16_t position;
  int16_t record;  // Index into the record table.
  int16_t flags;

  bool isKey() const { return keyKind != KeyKind::kNone; }
  bool isUnsigned() const { return (flags & kUnsigned) != 0; }
  bool isText() const { return type == FieldType::kChar && !isUnsigned() && length > 1; }
  bool hasValue() const { return type != FieldType::kGroup && type != FieldType::kCompoundKey; }
  // Where a data field starts in an image of its record.
  uint32_t imageOffset(const RecordEntry& owner) const { return static_cast<uint32_t>(position - owner.dataOffset); }
};
static_assert(sizeof(FieldEntry) == 20);

// One component of a compound key.
struct KeyEntry {
  int16_t keyField;  // Index of the compound key in the field table.
  int16_t field;     // Index of the component in the field table.
  int16_t offset;    // Within the key value.
  int16_t order;     // 'a', ascending.
};
static_assert(sizeof(KeyEntry) == 8);

// Sets, their members and their sort fields are carried but never interpreted.
struct SetEntry {
  int16_t order;
  int16_t owner;
  int16_t ownerOffset;
  int16_t firstMember;
  int16_t memberCount;
  int16_t flags;
};
static_assert(sizeof(SetEntry) == 12);

struct MemberEntry {
  int16_t record;
  int16_t memberOffset;
  int16_t firstSortField;
  int16_t sortFieldCount;
};
static_assert(sizeof(MemberEntry) == 8);

struct SortEntry {
  int16_t field;
  int16_t set;
};
static_assert(sizeof(SortEntry) == 4);

// What the catalogue says about a field; all zero until it is loaded.
struct FieldSqlInfo {
  uint32_t sqlType = 0;  // The low byte of the catalogue's `sqltype`.
  int16_t length = 0;
  int16_t precision = 0;
  uint8_t flag = 0;  // 1 when bit 0x100 of `sqltype` is set.
};

// One entry of the ".dbo" file beside a dictionary. The file has one for each record type and then a trailer, in which
// `flags` is the size of an entry and `idField` the number of record types.
#pragma pack(push, 1)
struct DboEntry {
  static constexpr uint8_t kOrdinary = 1;
  static constexpr uint8_t kSystem = 2;
  static constexpr uint8_t kSingleRecord = 4;

  uint8_t flags;
  int32_t idField;  // The automatically numbered field, or -1.
  int16_t counterRecType;
  int32_t counterField;
};
#pragma pack(pop)
static_assert(sizeof(DboEntry) == 11);

}  // namespace keldb

// What a DavTask keeps for each open database. These are plain values: a copy shares nothing that changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dictionary/Entries.h"
#include "engine/Types.h"
#include "server/task/KeyDescriptor.h"
#include "tablelib/DbDesc.h"

namespace keldb {

// Tells one dictionary from another, and from an earlier form of itself, whatever number it is open under.
struct DictionaryId {
  bool operator==(const DictionaryId&) const = default;

  std::string upperName;
  size_t imageHash = 0;
};

// Names the records of another type whose `relatedField` equals a record's `ownField`.
struct RelationRef {
  int32_t db;
  int32_t recType;
  int32_t relatedField;
  int32_t ownField;
  // What `db` stood for when the reference was made. The numbers, and the rights checked on them, hold for no other.
  DictionaryId dictionary{};
};

struct RecTypeGroup {
  std::vector<RelationRef> parents;
  std::vector<RelationRef> children;
  engine::Address savedAddr = 0;  // The record that was current when the group was last left.
};

// One record type.
struct RecTypeListEntry {
  // Null for a field of another record type.
  const KeyDescriptor* FindField(int32_t field) const {
    const int64_t position = int64_t{field} - int64_t{recType - kFirstRecordType} * kFieldsPerRecord;
    return position >= 0 && position < std::ssize(fields) ? &fields[static_cast<size_t>(position)] : nullptr;
  }
  // Null for physical order.
  const KeyDescriptor* definedKey() const { return keyField ? FindField(*keyField) : nullptr; }
  // Null when none is selected, or one that does not exist.
  const RecTypeGroup* selectedGroup() const {
    return currentGroup >= 1 && currentGroup <= groups.size() ? &groups[currentGroup - 1U] : nullptr;
  }

  // Where the numbers of an automatically numbered field come from: a field of another type's first record.
  struct Numbering {
    uint32_t idOffset;
    int32_t counterRecType;
    int32_t counterField;
  };

  int32_t recType = 0;
  RecordEntry recEntry{};
  std::vector<KeyDescriptor> fields;  // By position, compound keys included.
  uint8_t flags = DboEntry::kOrdinary;
  std::optional<Numbering> numbering;

  std::optional<int32_t> keyField;
  engine::Address currentAddr = 0;

  std::vector<RecTypeGroup> groups;
  uint16_t currentGroup = 0;     // Counted from 1.
  std::vector<uint8_t> relList;  // The records of this type last collected as related ones.
};

struct DavDbSlot {
  // Null for an unknown record type.
  RecTypeListEntry* FindEntry(int32_t recType) {
    const int64_t index = int64_t{recType} - kFirstRecordType;
    return index >= 0 && index < std::ssize(recTypes) ? &recTypes[static_cast<size_t>(index)] : nullptr;
  }

  bool closed = true;
  // Closed because an administration changed the dictionary under the user: his calls answer kLayoutChanged until he
  // opens the database again or closes it himself.
  bool layoutChanged = false;
  int engineDbNo = -1;
  std::string name;
  bool useDbo = false;
  // SYSDB: the server writes there for its users at any moment (the audit, sequences, blob files), so no reader may
  // hold a lock that keeps it waiting. Reads see what is committed.
  bool readsTakeNoLock = false;
  DbDesc desc;
  DictionaryId dictionaryId;
  std::vector<RecTypeListEntry> recTypes;
  // The stamp with which this user last saw each record of a stamped type. It outlives a close, so that closing and
  // opening again does not get a stale write past the change test.
  std::unordered_map<engine::Address, engine::Stamp> readStamps;
};

}  // namespace keldb

#pragma once

#include <cstdint>
#include <vector>

#include "dictionary/Collation.h"
#include "dictionary/DbStruct.h"
#include "engine/KeyCodec.h"
#include "engine/Keys.h"

namespace keldb::engine {

struct KeyLayout {
  int32_t field;
  TreeId tree;
  bool unique;
  KeyCodec codec;
};

struct RecordLayout {
  uint32_t storedSize() const { return sizeof(Stamp) + entry.imageSize(); }

  int32_t type;
  TreeId tree;  // Also its index in the dictionary.
  RecordEntry entry;
  std::vector<KeyLayout> keys;
};

// How the record types and keys of a dictionary map to trees. Immutable.
class Layout {
 public:
  Layout(DbStruct dictionary, const KelCountryTable& table);
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  const DbStruct& dictionary() const { return dictionary_; }
  const std::vector<RecordLayout>& records() const { return records_; }
  TreeId treeCount() const { return treeCount_; }

  // Null when there is no such type.
  const RecordLayout* FindRecord(int32_t type) const {
    const auto index = static_cast<uint32_t>(type) - kFirstRecordType;
    return index < records_.size() ? &records_[index] : nullptr;
  }

  // Tell whether a data file was written under the same fields and keys, and under the same order of texts.
  uint32_t FieldsFingerprint() const;
  uint32_t CollationFingerprint() const;

  // "TABLE.FIELD", for messages.
  std::string NameOf(const KeyLayout& key) const;

 private:
  DbStruct dictionary_;
  Collation collation_;
  std::vector<RecordLayout> records_;
  TreeId treeCount_;
};

}  // namespace keldb::engine

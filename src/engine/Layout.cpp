/*
 * Gives each record type and each key a tree of its own, and computes checksums by which stored
 * data can be compared with the dictionary. Record types take the first tree numbers, in
 * dictionary order, and the keys take those after them, so adding or moving a key field renumbers
 * the trees of later keys.
 */
#include "engine/Layout.h"

#include <utility>

#include "engine/Checksum.h"

namespace keldb::engine {

Layout::Layout(DbStruct dictionary, const KelCountryTable& table)
    : dictionary_(std::move(dictionary)), collation_(table), treeCount_(dictionary_.GetRecordTable().size()) {
  for (const RecordEntry& entry : dictionary_.GetRecordTable()) {
    const auto index = static_cast<int32_t>(records_.size());
    RecordLayout record = {kFirstRecordType + index, static_cast<TreeId>(index), entry, {}};
    int32_t number = index * kFieldsPerRecord;
    for (const FieldEntry& field : dictionary_.FieldsOf(record.type)) {
      if (field.isKey()) {
        // With three record types, trees 0 to 2 are theirs and the first key gets 3. The codec
        // keeps the address of collation_, so the layout must not move.
        record.keys.push_back(
            {number, treeCount_++, field.keyKind == KeyKind::kUnique, {dictionary_, number, collation_}});
      }
      ++number;
    }
    records_.push_back(std::move(record));
  }
}

// Names, files and page sizes are left out: they change nothing that is stored.
uint32_t Layout::FieldsFingerprint() const {
  uint32_t sum = 0;
  // Chains the bytes of the values from left to right, so their order and width count too.
  const auto add = [&sum](auto... values) { ((sum = Checksum(AsText(&values, sizeof values), sum)), ...); };
  for (const RecordLayout& record : records_) {
    add(record.type, record.entry.imageSize());
    for (const FieldEntry& field : dictionary_.FieldsOf(record.type)) {
      add(field.keyKind, field.type, field.length, field.isUnsigned());
      if (field.type != FieldType::kCompoundKey) add(field.imageOffset(record.entry));
    }
    for (const KeyLayout& key : record.keys) {
      for (const KeyEntry& part : dictionary_.GetCompoundKeyFields(key.field)) add(part.field);
    }
  }
  return sum;
}

uint32_t Layout::CollationFingerprint() const { return Checksum(collation_.Fingerprint()); }

std::string Layout::NameOf(const KeyLayout& key) const {
  return dictionary_.GetRecordName(RecordTypeOfField(key.field)) + "." + dictionary_.GetFieldName(key.field);
}

}  // namespace keldb::engine

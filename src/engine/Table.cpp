/*
 * Walks and edits the records of one type, by address or in the order of a key, with pending
 * changes laid over what the store holds. A move to another record ends in Reach, which copies the
 * record and notes its address and store version. Insert, Rewrite and Delete change the record
 * tree and the key trees together, as pending changes that WriteTo hands on and DropPending
 * discards.
 */
#include "engine/Table.h"

#include <algorithm>

namespace keldb::engine {
namespace {

bool IsForward(Move move) { return move == Move::kFirst || move == Move::kNext; }

}  // namespace

std::string_view Table::Position::Bound(Move move) {
  // While the position is unset, kNext starts like kFirst and kPrev like kLast.
  if (move == Move::kFirst || move == Move::kLast || !isSet()) return IsForward(move) ? kTreeStart : kTreeEnd;
  // A forward search includes its bound, and a backward one does not.
  const bool pastKey = IsForward(move) ? side_ != Side::kBefore : side_ == Side::kAfter;
  // Standing on key 5, kNext searches from just above 5 and kPrev below 5, so neither meets 5
  // again. After a failed kNext, kPrev starts from the successor and returns 5.
  return pastKey ? key_.Successor() : key_.view();
}

void Table::Position::StandPast(Move move) {
  if (isSet() && move == Move::kNext) side_ = Side::kAfter;
  if (isSet() && move == Move::kPrev) side_ = Side::kBefore;
}

Table::Table(Store::Reader& reader, const RecordLayout& layout)
    : reader_(reader), layout_(layout), record_(layout.storedSize(), '\0'), records_(reader, layout.tree, layout) {
  for (const KeyLayout& key : layout.keys) keys_.push_back(std::make_unique<Key>(reader, key, layout));
}

Table::Key* Table::FindKey(int32_t field) {
  const auto found = std::ranges::find(layout_.keys, field, &KeyLayout::field);
  return found == layout_.keys.end() ? nullptr : keys_[found - layout_.keys.begin()].get();
}

void Table::Reach(std::string_view treeKey, std::string_view record, uint64_t version) {
  address_ = AddressOf(treeKey);
  gone_ = false;
  record.copy(record_.data(), record_.size());
  version_ = version;
  position_.Set().Assign(AddressBytesOf(treeKey));
}

// A pending rewrite takes the place of the record that was read with the entry.
void Table::Reach(Key& key, const Hit& hit, uint64_t version) {
  const Hit pending = records_.FindPending(AddressBytesOf(hit.key));
  Reach(hit.key, pending ? pending.record : hit.record, version);
  key.position_.Set().Assign(hit.key);
  key.address_ = address_;
  key.stamp_ = stamp();
}

Status Table::Step(Move move) {
  // Read before the search: a commit in between then costs one needless read in Refresh, whereas a
  // version read afterwards could hide that commit.
  const uint64_t version = StoredVersion();
  const std::string_view bound = position_.Bound(move);
  const Hit hit = IsForward(move) ? records_.AtOrAfter(bound) : records_.Before(bound);
  if (!hit) {
    position_.StandPast(move);
    return Status::kNotFound;
  }
  Reach(hit.key, hit.record, version);
  return Status::kOk;
}

Status Table::Step(Key& key, Move move) {
  const uint64_t version = StoredVersion();
  const std::string_view bound = key.position_.Bound(move);
  const std::string_view value = key.onFoundValue_ && move == Move::kNext ? EncodedValueOf(key.position_.key()) : "";
  const Hit hit = IsForward(move) ? key.entries_.AtOrAfter(bound, value) : key.entries_.Before(bound);
  if (!hit) {
    key.position_.StandPast(move);
    return Status::kNotFound;
  }
  // Worked out before Reach, which overwrites the position that value looks into. The flag falls
  // at the first entry with another value.
  key.onFoundValue_ = !value.empty() && hit.key.starts_with(value);
  Reach(key, hit, version);
  return Status::kOk;
}

Status Table::Find(Key& key, const void* value) {
  const uint64_t version = StoredVersion();
  // After a miss the address stays 0 and the position holds the bare value, so steps go on from
  // where it would stand.
  key.address_ = 0;
  key.onFoundValue_ = false;
  key.layout_.codec.EncodeValue(value, key.position_.Set());
  const Hit hit = key.entries_.FindPrefix(key.position_.key());
  if (!hit) return Status::kNotFound;
  key.onFoundValue_ = true;
  Reach(key, hit, version);
  return Status::kOk;
}

std::string_view Table::Peek(Address address) { return records_.FindPrefix(TreeKey(address).view()).record; }

Status Table::GoTo(Address address) {
  if (address == address_) {
    if (!Refresh()) return Status::kNotFound;
    position_.Set();
    return Status::kOk;
  }
  const uint64_t version = StoredVersion();
  const std::string_view record = Peek(address);
  if (record.empty()) return Status::kNotFound;
  Reach(TreeKey(address).view(), record, version);
  return Status::kOk;
}

bool Table::Refresh() {
  if (address_ == 0) return false;
  if (const uint64_t version = StoredVersion(); version != version_) {
    gone_ = Peek(address_).copy(record_.data(), record_.size()) == 0;
    version_ = version;
  }
  return !gone_;
}

void Table::SyncKeys() {
  for (const auto& key : keys_) {
    TreeKey& position = key->position_.Set();
    // The address alone is not enough: a rewrite keeps it but may change key values, and the stamp
    // shows that.
    if (key->address_ == address_ && key->stamp_ == stamp()) continue;
    key->layout_.codec.EncodeEntry(image(), address_, position);
    key->address_ = address_;
    key->stamp_ = stamp();
    key->onFoundValue_ = false;
  }
}

void Table::PutRecord(Address address, Stamp stamp, const void* image) {
  StoreUnaligned<Stamp>(record_.data(), stamp);
  std::copy_n(static_cast<const char*>(image), layout_.entry.imageSize(), record_.data() + sizeof stamp);
  address_ = address;
  gone_ = false;
  version_ = StoredVersion();
  position_.Set().Assign(TreeKey(address).view());
  records_.Put(position_.key(), record_);
}

Status Table::Insert(const void* image, FunctionRef<NewPlace()> claim) {
  for (const auto& key : keys_) {
    key->layout_.codec.EncodeValueOf(image, key->newEntry_);
    // The bare value is a prefix of its entry under whatever address. Testing comes before claim,
    // so a duplicate takes no address and leaves nothing pending.
    if (key->layout_.unique && key->entries_.FindPrefix(key->newEntry_.view())) return Status::kDuplicate;
  }
  const NewPlace place = claim();
  for (const auto& key : keys_) {
    key->newEntry_.Append(place.address);
    key->entries_.Put(key->newEntry_.view());
  }
  PutRecord(place.address, place.stamp, image);
  ++pendingGrowth_;
  return Status::kOk;
}

Status Table::Rewrite(Stamp stamp, const void* newImage) {
  TreeKey before;
  TreeKey after;
  // Also fills before and after, which the loops below read once it has returned.
  const auto changes = [&](const Key& key) {
    key.layout_.codec.EncodeEntry(image(), address_, before);
    key.layout_.codec.EncodeEntry(newImage, address_, after);
    return before.view() != after.view();
  };
  for (const auto& key : keys_) {
    // An unchanged key is passed over, or the record's own entry would count as a duplicate.
    if (key->layout_.unique && changes(*key) && key->entries_.FindPrefix(EncodedValueOf(after.view()))) {
      return Status::kDuplicate;
    }
  }
  for (const auto& key : keys_) {
    if (!changes(*key)) continue;
    key->entries_.Erase(before.view());
    key->entries_.Put(after.view());
  }
  // Comes last because it overwrites the record from which image() supplies the old key values.
  PutRecord(address_, stamp, newImage);
  return Status::kOk;
}

void Table::Delete() {
  // Afterwards each key's position is this record's entry, the one to erase.
  SyncKeys();
  for (const auto& key : keys_) key->entries_.Erase(key->position_.key());
  records_.Erase(position_.Set().view());
  gone_ = true;
  --pendingGrowth_;
}

// With 10 records stored, two inserted and one deleted, the answer is 10 + 1 = 11.
uint64_t Table::Count() { return Store::Snapshot(reader_).Count(layout_.tree) + pendingGrowth_; }

void Table::WriteTo(ChangeSink& sink) const {
  records_.WriteTo(sink);
  for (const auto& key : keys_) key->entries_.WriteTo(sink);
}

void Table::DropPending() {
  records_.DropPending();
  for (const auto& key : keys_) key->entries_.DropPending();
  pendingGrowth_ = 0;
  // Makes the next Refresh read again, which brings back a record whose deletion was dropped.
  version_ = kNoVersion;
}

}  // namespace keldb::engine

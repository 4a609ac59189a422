/*
 * Answers ordered searches of a stored tree from a stretch of entries held in memory, and goes to
 * the store only when the stretch cannot answer. Both searches first compare the record type's
 * version and the stretch's bounds. They then either return an entry of the copy or replace the
 * copy, reading from the bound in their own direction. The version is set last, once the read has
 * succeeded.
 */
#include "engine/ReadAhead.h"

#include <algorithm>

#include "engine/Failure.h"

namespace keldb::engine {
namespace {

constexpr size_t kGrowth = 4;
constexpr size_t kMaxEntries = 128;
constexpr size_t kMaxBytes = 32 * 1024;

}  // namespace

Hit ReadAhead::HitAt(size_t index) const {
  const Entry& entry = entries_[index];
  const char* key = bytes_.data() + entry.offset;
  return {{key, entry.keySize}, {key + entry.keySize, entry.recordSize}};
}

// A walk asks for the entry next to the last one, on either side.
size_t ReadAhead::CountBelow(std::string_view bound) const {
  // A bound that equals the last hit's key, or that is this key with bytes added, is placed at
  // once without a binary search. The size check covers an index left over from a longer stretch.
  if (lastHit_ < entries_.size()) {
    const std::string_view last = HitAt(lastHit_).key;
    if (bound.starts_with(last)) return bound.size() == last.size() ? lastHit_ : lastHit_ + 1;
  }
  const auto isBelow = [&](const Entry& entry) { return AsText(bytes_.data() + entry.offset, entry.keySize) < bound; };
  return std::ranges::partition_point(entries_, isBelow) - entries_.begin();
}

Hit ReadAhead::AtOrAfter(std::string_view bound, const Interest& interest) {
  // Taken before the snapshot, so that a commit in between makes the copy look stale and never the reverse.
  const uint64_t version = reader_.store().Version(record_.tree);
  const bool current = version == version_;
  if (current && bound >= low_.view()) {
    if (const size_t index = CountBelow(bound); index < entries_.size()) {
      const Hit hit = HitAt(lastHit_ = index);
      // An entry copied without its record serves only a caller that has no use for it. For any
      // other, the search reads again from the bound.
      if (!hit.record.empty() || (interest.onlyPrefix && !hit.key.starts_with(interest.prefix))) return hit;
    } else if (high_.view() == kTreeEnd) {
      return {};
    }
  }
  // A bound equal to the stretch's end means that a walk has used it up, so the next may be
  // longer. Any other miss counts as a jump.
  Restart(current && bound == high_.view());
  ReadForward(bound, interest);
  version_ = version;
  return entries_.empty() ? Hit() : HitAt(lastHit_ = 0);
}

Hit ReadAhead::Before(std::string_view bound) {
  const uint64_t version = reader_.store().Version(record_.tree);
  const bool current = version == version_;
  if (current && bound <= high_.view()) {
    const size_t count = CountBelow(bound);
    if (count > 0 && entries_[count - 1].recordSize != 0) return HitAt(lastHit_ = count - 1);
    if (count == 0 && low_.view() == kTreeStart) return {};
  }
  Restart(current && bound == low_.view());
  ReadBackward(bound);
  version_ = version;
  return entries_.empty() ? Hit() : HitAt(lastHit_ = entries_.size() - 1);
}

void ReadAhead::Restart(bool walking) {
  // If the read that follows throws, the half-filled copy is left without a version.
  version_ = kNoVersion;
  // A walk raises the limit from 1 to 4, 16, 64 and then 128, where 256 is cut off.
  limit_ = walking ? std::min(kGrowth * limit_, kMaxEntries) : 1;
  entries_.clear();
  bytes_.clear();
}

// Tested after an entry is added, so a stretch has at least one entry if the tree does, and its
// last may overrun the byte limit.
bool ReadAhead::IsFull() const { return entries_.size() >= limit_ || bytes_.size() >= kMaxBytes; }

// `records` is null to leave the record out, and is `entry` itself in a record type's own tree.
void ReadAhead::Append(const Store::Cursor& entry, Store::Cursor* records) {
  std::string_view record;
  if (records != nullptr) {
    const bool found = records == &entry || records->Find(AddressBytesOf(entry.key()));
    if (!found || records->value().size() != record_.storedSize()) {
      throw Failure(Status::kCorrupt, reader_.store().path(), "a record is missing or of the wrong size");
    }
    record = records->value();
  }
  entries_.push_back({static_cast<uint32_t>(bytes_.size()), static_cast<uint16_t>(entry.key().size()),
                      static_cast<uint16_t>(record.size())});
  bytes_.append(entry.key()).append(record);
}

void ReadAhead::ReadForward(std::string_view bound, const Interest& interest) {
  Store::Snapshot snapshot(reader_);
  Store::Cursor entry = snapshot.Open(tree_);
  Store::Cursor other = tree_ == record_.tree ? entry : snapshot.Open(record_.tree);
  // Must refer to `entry` itself, not to its copy in `other`, because Append compares addresses to
  // see that the record is already at hand.
  Store::Cursor& records = tree_ == record_.tree ? entry : other;

  low_.Assign(bound);
  for (bool more = entry.SeekAtOrAfter(bound); more; more = entry.Next()) {
    const bool hasPrefix = entry.key().starts_with(interest.prefix);
    Append(entry, hasPrefix || !interest.onlyPrefix ? &records : nullptr);
    // The entry that ends the prefix is kept too, so that the copy can also show where the prefix
    // is over.
    if (!hasPrefix || IsFull()) return high_.AssignSuccessorOf(entry.key());
  }
  high_.Assign(kTreeEnd);
}

void ReadAhead::ReadBackward(std::string_view bound) {
  Store::Snapshot snapshot(reader_);
  Store::Cursor entry = snapshot.Open(tree_);
  Store::Cursor other = tree_ == record_.tree ? entry : snapshot.Open(record_.tree);
  Store::Cursor& records = tree_ == record_.tree ? entry : other;

  high_.Assign(bound);
  bool more = entry.SeekBefore(bound);
  for (; more; more = entry.Prev()) {
    Append(entry, &records);
    if (IsFull()) break;
  }
  // After a break the cursor is still on the lowest entry copied, which makes the bound inclusive.
  low_.Assign(more ? entry.key() : kTreeStart);
  std::ranges::reverse(entries_);
}

}  // namespace keldb::engine

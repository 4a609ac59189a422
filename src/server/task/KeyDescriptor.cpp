/*
 * Describes how the parts of a field or compound key lie in a record image, and answers the
 * questions that a walk along a key asks. The constructor resolves the parts once; afterwards the
 * object is only read. BuildKeyValue and StoreKeyValue convert between an image and the packed
 * key, while the comparisons work on two whole images, component by component in key order. For a
 * pattern, ScanWildcards has to look before CutAtWildcards turns the image into a starting value,
 * as the cut removes the wildcards that CompareLike and IsPastPattern need.
 */
#include "server/task/KeyDescriptor.h"

#include <algorithm>
#include <cstring>

#include "dictionary/DbStruct.h"
#include "utils/text/Strings.h"

namespace keldb {

KeyDescriptor::KeyDescriptor(const DbStruct& dictionary, int32_t field, const KelCountryTable& table)
    : field_(field), entry_(dictionary.GetFieldEntry(field)) {
  if (!isCompound()) {
    parts_.push_back({FieldOrder(dictionary, field, table), 0});
    return;
  }
  // Components are listed by index over all fields, while FieldOrder takes field numbers, which
  // start anew at a multiple of kFieldsPerRecord for each record. If that were 1000, record 2 with
  // first field 37 would give 1963, and index 40 would become number 2003.
  const int32_t indexToNumber =
      entry_.record * kFieldsPerRecord - dictionary.GetRecordEntryByIndex(entry_.record).firstField;
  for (const KeyEntry& component : dictionary.GetCompoundKeyFields(field)) {
    parts_.push_back(
        {FieldOrder(dictionary, component.field + indexToNumber, table), static_cast<uint32_t>(component.offset)});
  }
}

const uint8_t* KeyDescriptor::BuildKeyValue(const uint8_t* record, KeyBuffer& buffer) const {
  // A plain field is not copied: the result points into the record, lives only as long as it does,
  // and leaves the buffer untouched.
  if (!isCompound()) return record + parts_.front().order.offset();
  // Bytes that no component covers must be zero, or equal keys could differ by what was left in
  // the buffer.
  std::memset(buffer.data(), 0, static_cast<size_t>(entry_.length));
  for (const Part& part : parts_) {
    std::memcpy(buffer.data() + part.keyOffset, record + part.order.offset(), part.order.size());
  }
  return buffer.data();
}

void KeyDescriptor::StoreKeyValue(const uint8_t* keyValue, uint8_t* record) const {
  for (const Part& part : parts_) {
    std::memcpy(record + part.order.offset(), keyValue + part.keyOffset, part.order.size());
  }
}

Order KeyDescriptor::CompareKey(const uint8_t* a, const uint8_t* b) const {
  for (const Part& part : parts_) {
    if (const Order order = part.order.CompareField(a, b); order != Order::kEqual) return order;
  }
  return Order::kEqual;
}

Order KeyDescriptor::CompareUnless(Order stop, const uint8_t* a, const uint8_t* b) const {
  Order order = Order::kEqual;
  for (const Part& part : parts_) {
    order = part.order.CompareField(a, b);
    // Only a comparison of the result with `stop` is meaningful. Components that compare as kBelow
    // and then kEqual give kEqual, although the first one differs.
    if (order == stop) break;
  }
  return order;
}

bool KeyDescriptor::IsPastBound(const uint8_t* record, const uint8_t* bound) const {
  for (const Part& part : parts_) {
    const Order order = part.order.CompareField(record, bound);
    // The first component that differs decides, since the key is sorted by it before any later
    // one.
    if (order == Order::kEqual) continue;
    // An empty text compares as the greatest, but the key has it first, so smaller texts may follow.
    return order == Order::kAbove && !(part.order.entry().isText() && part.order.TextIn(record).empty());
  }
  return false;
}

size_t KeyDescriptor::Part::FindWildcard(const uint8_t* pattern) const {
  return order.isString() ? order.TextIn(pattern).find_first_of(FieldOrder::kWildcards) : kNpos;
}

KeyDescriptor::Wildcards KeyDescriptor::ScanWildcards(const uint8_t* pattern) const {
  Wildcards wildcards;
  for (const Part& part : parts_) {
    const size_t place = part.FindWildcard(pattern);
    wildcards.found |= place != kNpos;
    // A wildcard at the start of a later component does not count, because the first one still
    // narrows the part of the key to walk.
    wildcards.leading |= place == 0 && &part == &parts_.front();
  }
  return wildcards;
}

bool KeyDescriptor::CompareLike(const uint8_t* pattern, const uint8_t* record, Direction direction) const {
  // The pattern is the left operand below, so the sense is reversed: going up from 5, a record
  // with 3 makes the pattern kAbove and is refused, while 7 passes.
  const Order refused = direction == Direction::kUp ? Order::kAbove : Order::kBelow;
  return std::ranges::all_of(parts_, [&](const Part& part) {
    if (part.FindWildcard(pattern) == kNpos) return part.order.CompareField(pattern, record) != refused;
    return part.order.MatchWildcard(part.order.TextIn(pattern), part.order.TextIn(record));
  });
}

void KeyDescriptor::CutAtWildcards(uint8_t* pattern) const {
  for (const Part& part : parts_) {
    const size_t place = part.FindWildcard(pattern);
    // Everything from the wildcard to the end of the field goes, text after it included: with a
    // wildcard at place 2 of a 10-byte field, bytes 2 to 9 become zero.
    if (place != kNpos) std::memset(pattern + part.order.offset() + place, 0, part.order.size() - place);
  }
}

// A first component without a wildcard is only a lower bound, so nothing is ever past it.
bool KeyDescriptor::IsPastPattern(const uint8_t* record, const uint8_t* pattern) const {
  const Part& first = parts_.front();
  const size_t place = first.FindWildcard(pattern);
  return place != kNpos &&
         first.order.IsPastPrefix(first.order.TextIn(record), first.order.TextIn(pattern).substr(0, place));
}

}  // namespace keldb

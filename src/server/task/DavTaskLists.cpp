// Selects that hand out many records in one buffer.
#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "server/task/DavTask.h"
#include "server/task/RecordCursor.h"
#include "utils/text/Format.h"

namespace keldb {
namespace {

// What a judge wants done with the record just read. kTake keeps it and goes on, kSkip drops it
// and goes on, kStop drops it and ends the walk, and kTakeLast keeps it and ends the walk.
enum class Verdict { kTake, kSkip, kStop, kTakeLast };

Verdict TakeOr(Verdict otherwise, bool matches) { return matches ? Verdict::kTake : otherwise; }

// Gathers records from walks, reading each straight into the buffer that will be handed out.
class RecordCollector {
 public:
  explicit RecordCollector(RecordCursor& cursor) : cursor_(cursor) {}

  // Walks from the current record, which a move that answered `start` reached, and keeps the records that `judge`
  // takes. Running out of records is no failure.
  template <typename Judge>
  ResultCode Walk(ResultCode start, const KeyDescriptor* key, Direction direction, Judge judge) {
    ResultCode result = start;
    for (; result == kOk; result = cursor_.Step(key, direction)) {
      if (cursor_.released()) return kNoSuchUser;
      // The place must be asked for again for each record, because growing the buffer may move it.
      // Since `used_` advances only when a record is taken, a skipped record is simply overwritten
      // by the next one.
      uint8_t* record = NextPlace();
      result = cursor_.Peek(record);
      if (result == kNotFound) continue;  // Deleted under a reader that takes no locks.
      if (result != kOk) return result;

      const Verdict verdict = judge(record);
      if (verdict == Verdict::kStop) return kOk;
      if (verdict == Verdict::kSkip) continue;
      // Reached only for records that are kept, so skipped ones leave no stamp behind.
      cursor_.RememberStamp();
      used_ += cursor_.imageSize();
      if (verdict == Verdict::kTakeLast) return kOk;
    }
    // A start that found nothing and a key that ran out both arrive as kNotFound. Whether anything
    // was gathered is decided later, in HandOut.
    return result == kNotFound ? kOk : result;
  }

  // Tests every record, in physical order.
  template <typename Predicate>
  ResultCode Scan(Predicate matches) {
    return Walk(cursor_.Start(nullptr, Direction::kUp), nullptr, Direction::kUp,
                [&](const uint8_t* record) { return TakeOr(Verdict::kSkip, matches(record)); });
  }

  // Makes room for this many records at once. Growing a large buffer step by step would copy it again and again.
  void Expect(size_t records) {
    // One record more than expected is allowed for, because NextPlace needs room to read a record
    // before it is judged. With 100-byte images and 100 records this gives 10100, and the buffer
    // gets 10101 bytes because NextPlace grows it as soon as the need equals its size.
    const size_t size = (records + 1) * cursor_.imageSize();
    // A small estimate is left to NextPlace, whose first growth gives at least kFirstCapacity
    // bytes. One beyond 32 bits is ignored, and the buffer then grows only as records really
    // arrive.
    if (size > kFirstCapacity && size <= std::numeric_limits<uint32_t>::max()) buffer_.Resize(size + 1);
  }

  // Cuts the spare room off and gives the buffer away, so it is called once, at the end. With
  // nothing gathered, `records` is left untouched.
  ResultCode HandOut(MallocBuffer& records) {
    if (used_ == 0) return kNotFound;
    buffer_.Resize(used_);
    records = std::move(buffer_);
    return kOk;
  }

 private:
  static constexpr size_t kFirstCapacity = 4096;

  uint8_t* NextPlace() {
    const size_t needed = used_ + cursor_.imageSize();
    if (needed > std::numeric_limits<uint32_t>::max()) throw std::bad_alloc();  // Sizes cross to callers as 32 bits.
    // Doubling keeps the number of copies low. With 3000-byte images the first record gets a
    // buffer of 6000 bytes, and the second needs 6000, which is not below the size, so the buffer
    // grows to 12000.
    if (needed >= buffer_.size()) buffer_.Resize(std::max(2 * needed, kFirstCapacity));
    return buffer_.data() + used_;
  }

  RecordCursor& cursor_;
  MallocBuffer buffer_;
  // Bytes taken up by kept records. What lies beyond them in the buffer is spare room, or a record
  // that was not kept.
  size_t used_ = 0;
};

using Values = std::vector<const uint8_t*>;

// A unique key holds each value once, and the key's order agrees with CompareKey, so its walk ends at the match
// without a step to the record after it.
ResultCode FindListByKey(RecordCursor& cursor, RecordCollector& collector, const KeyDescriptor& key,
                         const Values& values) {
  const Verdict match = key.entry().keyKind == KeyKind::kUnique ? Verdict::kTakeLast : Verdict::kTake;
  // One record per value is the most a unique key can give. With other keys there may be more, and
  // the buffer grows as needed.
  collector.Expect(values.size());
  // Values are looked up in the caller's order, so the records come out in that order, and a value
  // given twice yields its records twice. FindListScan gives each record at most once, in physical
  // order.
  for (const uint8_t* value : values) {
    if (cursor.released()) return kNoSuchUser;
    // When Find has no match, Walk turns its kNotFound into kOk, so a missing value adds nothing
    // and the next one is tried. Otherwise the walk runs through the records with an equal key and
    // stops at the first that differs.
    const ResultCode result = collector.Walk(cursor.Find(key, value), &key, Direction::kUp, [&](const uint8_t* record) {
      return key.CompareKey(record, value) == Order::kEqual ? match : Verdict::kStop;
    });
    if (result != kOk) return result;
  }
  return kOk;
}

// The values are sorted, so that a join's thousands of them cost each record only a binary search.
ResultCode FindListScan(RecordCollector& collector, const KeyDescriptor& field, Values values) {
  const auto below = [&](const uint8_t* a, const uint8_t* b) { return field.CompareKey(a, b) == Order::kBelow; };
  const auto equal = [&](const uint8_t* a, const uint8_t* b) { return field.CompareKey(a, b) == Order::kEqual; };
  std::erase_if(values, [&](const uint8_t* value) { return !equal(value, value); });  // NaN has no place in an order.
  std::ranges::stable_sort(values, below);
  return collector.Scan([&](const uint8_t* record) {
    // The search yields the first value not below the record's, so one test for equality settles
    // it. With values 3, 7 and 9, a record with 5 gets 7 and is skipped, and a record with 10 gets
    // the end.
    const auto candidate = std::ranges::lower_bound(values, record, below);
    return candidate != values.end() && equal(*candidate, record);
  });
}

// Both bounds are inclusive: a record equal to the bound passes in either direction.
bool IsWithinBound(const KeyDescriptor& field, const uint8_t* record, const uint8_t* bound, Direction direction) {
  return direction == Direction::kUp ? field.CompareNotBelow(record, bound) != Order::kBelow
                                     : field.CompareNotAbove(record, bound) != Order::kAbove;
}

// The bound of a compound key holds for each component, so records within it may follow one that is not.
ResultCode WalkFromBound(RecordCursor& cursor, RecordCollector& collector, const KeyDescriptor& key,
                         const uint8_t* bound, Direction direction) {
  // Going up from the bound (2, 5), the key gives (2, 7), (3, 1) and (3, 6). The second falls
  // short in its second component, but the third is within the bound again, so stopping at (3, 1)
  // would lose it.
  const Verdict outside = key.isCompound() ? Verdict::kSkip : Verdict::kStop;
  return collector.Walk(cursor.Seek(key, bound, direction), &key, direction, [&](const uint8_t* record) {
    return TakeOr(outside, IsWithinBound(key, record, bound, direction));
  });
}

ResultCode WalkPattern(RecordCursor& cursor, RecordCollector& collector, const KeyDescriptor& key,
                       DavTask::ConstImage pattern) {
  // CutAtWildcards changes the image in place, and the uncut pattern is still needed to judge each
  // record, so the cut is made on a copy.
  std::vector<uint8_t> lowest(pattern.begin(), pattern.end());
  key.CutAtWildcards(lowest.data());
  const ResultCode start = cursor.Seek(key, lowest.data(), Direction::kUp);
  return collector.Walk(start, &key, Direction::kUp, [&](const uint8_t* record) {
    if (key.CompareLike(pattern.data(), record, Direction::kUp)) return Verdict::kTake;
    // A record that does not match may still be followed by one that does, for instance when fixed
    // text comes after a wildcard. Only a record past everything the pattern can match ends the
    // walk.
    return key.IsPastPattern(record, pattern.data()) ? Verdict::kStop : Verdict::kSkip;
  });
}

}  // namespace

// Under the read lock: lets `collect` fill a RecordCollector, and hands out all of it or nothing.
template <typename Collect>
ResultCode DavTask::Select(RecordCursor& cursor, MallocBuffer& records, Collect collect) {
  const ReadLock lock(*this, cursor);
  if (lock.result() != kOk) return lock.result();
  try {
    RecordCollector collector(cursor);
    const ResultCode result = collect(collector);
    // Tested after collecting as well, because the cursor may have been released after the walk's
    // last look at it. Whatever was gathered is then dropped.
    if (cursor.released()) return kNoSuchUser;
    return result == kOk ? collector.HandOut(records) : result;
  } catch (const std::bad_alloc&) {
    // Covers both a failed allocation and the exception NextPlace throws when the result would
    // pass 32 bits.
    return kOutOfMemory;
  }
}

void DavTask::WarnOfScan(const char* select, const RecordCursor& cursor, int32_t field) const {
  // The log is optional. Asking first whether warnings are wanted also spares the name lookups and
  // the formatting on each select.
  if (settings_.log == nullptr || !settings_.log->PerformanceWarningsWanted()) return;
  const DbStruct& dictionary = cursor.slot().desc.dictionary();
  settings_.log->Warning(FormatStr("Performance warning: field is not index in %s on %s.%s.%s\n", select,
                                   dictionary.GetName().c_str(), dictionary.GetRecordName(cursor.recType()).c_str(),
                                   dictionary.GetFieldName(field).c_str()));
}

ResultCode DavTask::FindList(int32_t db, int32_t recType, int32_t field, ConstImage values, MallocBuffer& records) {
  uint32_t size = 0;
  if (const ResultCode result = GetRecSize(db, recType, size); result != kOk) return result;
  // The zero test must come first, as it guards the remainder. An empty `values` passes, matches
  // no record and ends in kNotFound.
  if (size == 0 || values.size() % size != 0) return kBadRecordSize;
  RecordCursor cursor;
  if (const ResultCode result = CheckDbSlot(db, recType, Access::kOrdinary, cursor); result != kOk) return result;
  const KeyDescriptor* key = LoadKeyDescriptor(cursor, field);
  if (key == nullptr) return kBadKeyId;

  const ResultCode result = Select(cursor, records, [&](RecordCollector& collector) {
    Values images;
    // `values` holds whole record images back to back, so 120 bytes with a size of 40 give three.
    // The pointers refer to the caller's buffer, which must stay in place until the select is
    // done.
    for (size_t offset = 0; offset < values.size(); offset += size) images.push_back(values.data() + offset);
    if (key->entry().isKey()) return FindListByKey(cursor, collector, *key, images);
    WarnOfScan("select", cursor, field);
    return FindListScan(collector, *key, std::move(images));
  });
  return result == kNoSuchUser ? kNotFound : result;
}

ResultCode DavTask::FindFromBound(int32_t db, int32_t recType, int32_t field, ConstImage value, Direction direction,
                                  MallocBuffer& records) {
  RecordCursor cursor;
  const ResultCode result = CheckRecordAccess(db, recType, Access::kOrdinary, value.size(), cursor);
  if (result != kOk) return result;
  const KeyDescriptor* key = LoadKeyDescriptor(cursor, field);
  if (key == nullptr) return kBadKeyId;

  const uint8_t* bound = value.data();
  const bool isKey = key->entry().isKey();
  const KeyDescriptor::Wildcards wildcards = key->ScanWildcards(bound);
  return Select(cursor, records, [&](RecordCollector& collector) {
    if (wildcards.found) {
      // The key helps a pattern only going up and with fixed text in front of the first wildcard,
      // since the seek starts from that text. Other patterns test every record with CompareLike,
      // and those scans log no warning.
      if (isKey && direction == Direction::kUp && !wildcards.leading) {
        return WalkPattern(cursor, collector, *key, value);
      }
      return collector.Scan([&](const uint8_t* record) { return key->CompareLike(bound, record, direction); });
    }
    // On a key the records come out in walking order, so FindLess gives them descending. The scan
    // below gives physical order whatever the direction.
    if (isKey) return WalkFromBound(cursor, collector, *key, bound, direction);
    WarnOfScan("select ge", cursor, field);
    return collector.Scan([&](const uint8_t* record) { return IsWithinBound(*key, record, bound, direction); });
  });
}

ResultCode DavTask::FindGreater(int32_t db, int32_t recType, int32_t field, ConstImage value, MallocBuffer& records) {
  return FindFromBound(db, recType, field, value, Direction::kUp, records);
}

ResultCode DavTask::FindLess(int32_t db, int32_t recType, int32_t field, ConstImage value, MallocBuffer& records) {
  return FindFromBound(db, recType, field, value, Direction::kDown, records);
}

ResultCode DavTask::FindBetween(int32_t db, int32_t recType, int32_t field, ConstImage low, ConstImage high,
                                MallocBuffer& records) {
  RecordCursor cursor;
  const ResultCode result = CheckRecordAccess(db, recType, Access::kOrdinary, low.size(), cursor);
  if (result != kOk) return result;
  if (high.size() != low.size()) return kBadRecordSize;
  const KeyDescriptor* key = LoadKeyDescriptor(cursor, field);
  if (key == nullptr) return kBadKeyId;

  const auto isBetween = [&](const uint8_t* record) {
    return IsWithinBound(*key, record, low.data(), Direction::kUp) &&
           IsWithinBound(*key, record, high.data(), Direction::kDown);
  };
  return Select(cursor, records, [&](RecordCollector& collector) {
    if (!key->entry().isKey()) {
      WarnOfScan("select between", cursor, field);
      return collector.Scan(isBetween);
    }
    const ResultCode start = cursor.Seek(*key, low.data(), Direction::kUp);
    return collector.Walk(start, key, Direction::kUp, [&](const uint8_t* record) {
      if (isBetween(record)) return Verdict::kTake;
      // Between the bounds a compound key can hold records that fail in one component, so a miss
      // is skipped until the key is past `high`. When `low` lies above `high`, the first record
      // reached is already past it, and the result is kNotFound.
      return key->IsPastBound(record, high.data()) ? Verdict::kStop : Verdict::kSkip;
    });
  });
}

ResultCode DavTask::GetAllRec(int32_t db, int32_t recType, MallocBuffer& records) {
  RecordCursor cursor;
  if (const ResultCode result = CheckListed(db, recType, Access::kOrdinary, cursor); result != kOk) return result;
  return Select(cursor, records, [&](RecordCollector& collector) {
    // The count only sizes the buffer. If it fails, the scan still runs and the buffer grows on
    // demand.
    if (uint32_t count = 0; cursor.Count(count) == kOk) collector.Expect(count);
    return collector.Scan([](const uint8_t*) { return true; });
  });
}

}  // namespace keldb

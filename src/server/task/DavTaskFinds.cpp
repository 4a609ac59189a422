// Moves, finds of one record, and counts.
#include <cstdlib>
#include <vector>

#include "server/task/DavTask.h"
#include "server/task/RecordCursor.h"

namespace keldb {
namespace {

// Seeks as RecordCursor::Seek does and reads the record there.
ResultCode SeekAndPeek(RecordCursor& cursor, const KeyDescriptor& key, const uint8_t* bound, Direction direction,
                       std::vector<uint8_t>& record) {
  // The buffer takes its full image size before the seek, because Peek writes a whole record image
  // into it. After a failure its contents mean nothing, so callers test the result first.
  record.resize(cursor.imageSize());
  const ResultCode result = cursor.Seek(key, bound, direction);
  return result == kOk ? cursor.Peek(record.data()) : result;
}

// Counts from the current record up to and including the one at `end`. kEndOfList when the key runs out before that.
ResultCode CountTo(RecordCursor& cursor, const KeyDescriptor& key, engine::Address end, Direction direction,
                   uint32_t& count) {
  // Starting from kOk makes the loop look at the current record before it takes a step, so both
  // ends are counted. With keys 10, 20 and 30, the cursor on 10 and `end` at the record of 30, the
  // count grows by 3. It is added to what the caller passed in, and a walk that fails leaves the
  // part counted so far.
  ResultCode result = kOk;
  for (; result == kOk; result = cursor.Step(&key, direction)) {
    if (cursor.released()) return kNoSuchUser;
    ++count;
    if (cursor.CurrentAddress() == end) return kOk;
  }
  return result == kNotFound ? kEndOfList : result;
}

// Finds the upper end first, by seeking down from `high`, then seeks up from `low` and counts
// until that record comes by. The end is kept as an address and not as a key value, so the count
// stops at one particular record even when several share its key.
ResultCode CountUpward(RecordCursor& cursor, const KeyDescriptor& key, const uint8_t* low, const uint8_t* high,
                       DavTask::CountMode mode, uint32_t& count) {
  std::vector<uint8_t> record;
  if (const ResultCode result = SeekAndPeek(cursor, key, high, Direction::kDown, record); result != kOk) return result;
  // Only kUpward asks for this test of the end record against `high`. kBetween accepts whatever
  // record the downward seek reached.
  if (mode == DavTask::CountMode::kUpward && key.CompareNotBelow(record.data(), high) == Order::kAbove) {
    return kNotFound;
  }
  // Both seeks move the same cursor, so the end's address has to be taken before the second one.
  const engine::Address end = cursor.CurrentAddress();

  if (const ResultCode result = SeekAndPeek(cursor, key, low, Direction::kUp, record); result != kOk) return result;
  // No key may lie between the bounds. With keys 3 and 9 and bounds 5 and 7, the seek down from 7
  // reaches 3 and the seek up from 5 reaches 9, which is past 7. Without this test CountTo would
  // walk from 9 to the end of the key looking for 3.
  if (key.IsPastBound(record.data(), high)) return kNotFound;
  const ResultCode result = CountTo(cursor, key, end, Direction::kUp, count);
  // The key ran out without meeting the end record, so that record does not follow the start, and
  // the range counts as empty.
  return result == kEndOfList ? kNotFound : result;
}

// Here `to` has to be the key of an existing record, since it is looked up with Find and a miss
// ends the count. Only `from` may be absent. With keys 10, 20 and 30, counting from 30 to 10
// visits 30, 20 and 10 and gives 3.
ResultCode CountDownward(RecordCursor& cursor, const KeyDescriptor& key, const uint8_t* from, const uint8_t* to,
                         uint32_t& count) {
  if (const ResultCode result = cursor.Find(key, to); result != kOk) return result;
  // Saved now, because the searches for `from` move the cursor away.
  const engine::Address end = cursor.CurrentAddress();

  // A first bound that is no record's key gives way to the next greater key, which must not pass the second bound.
  const bool present = cursor.Find(key, from) == kOk;
  std::vector<uint8_t> record;
  const ResultCode result = SeekAndPeek(cursor, key, from, present ? Direction::kDown : Direction::kUp, record);
  if (result != kOk) return result;
  if (!present && key.CompareNotBelow(record.data(), to) == Order::kAbove) return kNotFound;
  const ResultCode counted = CountTo(cursor, key, end, Direction::kDown, count);
  // Unlike in CountUpward, reaching the end of the key is a success here, and the records counted
  // up to then stand.
  return counted == kEndOfList ? kOk : counted;
}

}  // namespace

// Under the read lock: lets `position` move the cursor, reads the record there and makes it the current one.
template <typename Position>
ResultCode DavTask::ReadAt(RecordCursor& cursor, uint8_t* image, Position position) {
  // The lock lives until the function returns, so the move, the read and the loading of related
  // lists all happen under it. LoadRelated goes through FindList, which takes a read lock of its
  // own while this one is held.
  const ReadLock lock(*this, cursor);
  ResultCode result = lock.result();
  if (result == kOk) result = position();
  if (result == kOk) result = cursor.ReadCurrent(image);
  if (result != kOk) return result;
  // The position is saved only after the record has been read, so a failed move or find does not
  // save a new current record.
  cursor.SavePosition();
  if (cursor.entry().currentGroup != 0) LoadRelated(cursor.entry(), image);
  return kOk;
}

ResultCode DavTask::Move(int32_t db, int32_t recType, From from, Direction direction, uint32_t size,
                         MallocBuffer& record) {
  // True for FirstRec alone: kEnd with kUp starts at the low end of the order, and kEnd with kDown
  // at the high end. That one move asks CheckRecordAccess for a different kind of access.
  const bool first = from == From::kEnd && direction == Direction::kUp;
  RecordCursor cursor;
  ResultCode result = CheckRecordAccess(db, recType, first ? Access::kFirstOrChange : Access::kOrdinary, size, cursor);
  if (result != kOk) return result;

  // The record is read into a buffer of its own, so the caller's `record` is replaced only on
  // success.
  MallocBuffer image(size);
  result = ReadAt(cursor, image.data(), [&] {
    // The key stays a pointer here because Start and Step also take null, which means physical
    // order.
    const KeyDescriptor* key = cursor.entry().definedKey();
    if (from == From::kEnd) return cursor.Start(key, direction);
    // When the current record has been deleted, the engine goes on from where it was.
    const ResultCode restored = cursor.RestorePosition();
    return restored == kOk || restored == kNotFound ? cursor.Step(key, direction) : restored;
  });
  if (result == kOk) record = std::move(image);
  return result;
}

ResultCode DavTask::FirstRec(int32_t db, int32_t recType, uint32_t size, MallocBuffer& record) {
  return Move(db, recType, From::kEnd, Direction::kUp, size, record);
}

ResultCode DavTask::LastRec(int32_t db, int32_t recType, uint32_t size, MallocBuffer& record) {
  return Move(db, recType, From::kEnd, Direction::kDown, size, record);
}

ResultCode DavTask::NextRec(int32_t db, int32_t recType, uint32_t size, MallocBuffer& record) {
  return Move(db, recType, From::kCurrentRecord, Direction::kUp, size, record);
}

ResultCode DavTask::PrevRec(int32_t db, int32_t recType, uint32_t size, MallocBuffer& record) {
  return Move(db, recType, From::kCurrentRecord, Direction::kDown, size, record);
}

// Reads the current record again without saving a position or loading related lists. A current
// record that can't be restored is a failure here, while Move steps on from a deleted one.
ResultCode DavTask::ReadCurrentRec(int32_t db, int32_t recType, uint32_t size, MallocBuffer& record) {
  RecordCursor cursor;
  ResultCode result = CheckRecordAccess(db, recType, Access::kOrdinary, size, cursor);
  if (result != kOk) return result;

  MallocBuffer image(size);
  const ReadLock lock(*this, cursor);
  // A lock that fails is answered as kNotFound, not with the lock's own code as ReadAt does.
  result = lock.result() == kOk ? cursor.RestorePosition() : kNotFound;
  if (result == kOk) result = cursor.ReadCurrent(image.data());
  if (result == kOk) record = std::move(image);
  return result;
}

// Moves the current position without reading a record. The sign of `steps` gives the direction,
// and zero only restores and saves the position.
ResultCode DavTask::StepToRelative(int32_t db, int32_t recType, int32_t steps) {
  RecordCursor cursor;
  ResultCode result = CheckDbSlot(db, recType, Access::kOrdinary, cursor);
  if (result != kOk) return result;
  const ReadLock lock(*this, cursor);
  if (lock.result() != kOk) return kLockError;

  const KeyDescriptor* key = cursor.entry().definedKey();
  result = cursor.RestorePosition();
  // The count is widened to 64 bits before std::abs, since the magnitude of the lowest int32_t,
  // 2147483648, does not fit in 32 bits. A failed restore or step ends the loop at once.
  for (int64_t left = std::abs(int64_t{steps}); left > 0 && result == kOk; --left) {
    result = cursor.released() ? kNoSuchUser : cursor.Step(key, steps > 0 ? Direction::kUp : Direction::kDown);
  }
  // The move is all or nothing. With `steps` at -3 and only two records before the current one,
  // the third step fails and the saved position stays as it was.
  if (result == kOk) cursor.SavePosition();
  return result;
}

ResultCode DavTask::FindRec(int32_t db, int32_t recType, Image image) {
  RecordCursor cursor;
  if (const ResultCode result = CheckKeyedAccess(db, recType, image.size(), cursor); result != kOk) return result;
  // The caller's image is both input and output: Find takes the key from it, and ReadCurrent then
  // overwrites it with the record found.
  return ReadAt(cursor, image.data(), [&] { return cursor.Find(*cursor.entry().definedKey(), image.data()); });
}

ResultCode DavTask::FindByKey(int32_t db, int32_t recType, const void* keyValue, uint32_t size, MallocBuffer& record) {
  RecordCursor cursor;
  if (const ResultCode result = CheckKeyedAccess(db, recType, size, cursor); result != kOk) return result;
  MallocBuffer image(size);
  const ResultCode result =
      ReadAt(cursor, image.data(), [&] { return cursor.FindKeyValue(*cursor.entry().definedKey(), keyValue); });
  if (result == kOk) record = std::move(image);
  return result;
}

ResultCode DavTask::FindNearest(int32_t db, int32_t recType, Image image, Direction direction) {
  RecordCursor cursor;
  if (const ResultCode result = CheckKeyedAccess(db, recType, image.size(), cursor); result != kOk) return result;
  const ResultCode result =
      ReadAt(cursor, image.data(), [&] { return cursor.Seek(*cursor.entry().definedKey(), image.data(), direction); });
  // Callers of the nearest finds see a released cursor as a plain miss, whereas GetCount reports
  // it as kNoSuchUser.
  return result == kNoSuchUser ? kNotFound : result;
}

ResultCode DavTask::FindRecNext(int32_t db, int32_t recType, Image image) {
  return FindNearest(db, recType, image, Direction::kUp);
}

ResultCode DavTask::FindRecPrev(int32_t db, int32_t recType, Image image) {
  return FindNearest(db, recType, image, Direction::kDown);
}

ResultCode DavTask::GetCount(int32_t db, int32_t recType, uint32_t& count) {
  RecordCursor cursor;
  if (const ResultCode result = CheckDbSlot(db, recType, Access::kAny, cursor); result != kOk) return result;
  const ReadLock lock(*this, cursor);
  if (lock.result() != kOk) return lock.result();

  count = 0;
  if (cursor.released()) return kNoSuchUser;
  const ResultCode result = cursor.Count(count);
  // An empty record type answers kNotFound with `count` at 0, so callers can't take every code
  // other than kOk for a failed count.
  return result == kOk && count == 0 ? kNotFound : result;
}

ResultCode DavTask::GetConditionedCount(int32_t db, int32_t recType, ConstImage from, ConstImage to, CountMode mode,
                                        uint32_t& count) {
  count = 0;
  RecordCursor cursor;
  if (const ResultCode result = CheckKeyedAccess(db, recType, from.size(), cursor); result != kOk) return result;
  // CheckKeyedAccess was given only the size of `from`. Both bounds are read as images of the same
  // record type, so `to` must have that size too.
  if (to.size() != from.size()) return kBadRecordSize;
  // An enum can hold a number that is none of its enumerators. This range test relies on kBetween
  // staying the first mode and kDownward the last.
  if (mode < CountMode::kBetween || mode > CountMode::kDownward) return kBadDirection;
  const ReadLock lock(*this, cursor);
  if (lock.result() != kOk) return lock.result();

  const KeyDescriptor& key = *cursor.entry().definedKey();
  const ResultCode result = mode == CountMode::kDownward
                                ? CountDownward(cursor, key, from.data(), to.data(), count)
                                : CountUpward(cursor, key, from.data(), to.data(), mode, count);
  // CountTo counts as it walks, so a failure may leave a partial number that must not reach the
  // caller.
  if (result != kOk) count = 0;
  return result;
}

}  // namespace keldb

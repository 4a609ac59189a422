// Storing, changing and deleting records.
#include "server/task/DavTask.h"
#include "server/task/RecordCursor.h"
#include "utils/container/Bytes.h"
#include "utils/container/ScopeGuard.h"

namespace keldb {
namespace {

bool Is32BitInteger(const FieldEntry& field) { return field.type == FieldType::kLong || field.type == FieldType::kInt; }

// Moves to the record that a modify or a delete with this image means.
ResultCode FindWriteTarget(RecordCursor& cursor, const uint8_t* image) {
  // A type with a single record needs no search, so the image is not looked at.
  if (cursor.entry().flags == DboEntry::kSingleRecord) return cursor.Start(nullptr, Direction::kUp);
  const KeyDescriptor* key = cursor.entry().definedKey();
  // Without a defined key the image cannot name a record, so the target is the position that an
  // earlier SavePosition left.
  return key != nullptr ? cursor.Find(*key, image) : cursor.RestorePosition();
}

// Makes that record the current one, provided that nobody has changed it behind the user's back.
ResultCode ClaimWriteTarget(RecordCursor& cursor, const uint8_t* image) {
  const ResultCode result = FindWriteTarget(cursor, image);
  // The saved record is gone. If its stamp was still kept, the user had read it and somebody else
  // removed it, which is a change to report. ForgetStamp drops that stamp, so a second attempt
  // answers kNotFound.
  if (result == kNotFound && cursor.entry().definedKey() == nullptr && cursor.ForgetStamp()) return kRecordChanged;
  if (result != kOk) return result;
  // The position is saved before the stamp is tested, so it moves to this record even when the
  // answer is kRecordChanged.
  cursor.SavePosition();
  return cursor.CheckUnchanged();
}

ResultCode IncrementFirstRecord(RecordCursor& cursor, int32_t field, uint32_t& oldValue) {
  const ResultCode result = cursor.Start(nullptr, Direction::kUp);
  return result == kOk ? cursor.Increment(field, oldValue) : result;
}

}  // namespace

// Runs `work` under the write lock, in the user's transaction or else in an implicit one.
template <typename Work>
ResultCode DavTask::Write(RecordCursor& cursor, Work work) {
  // Every failure to begin gets this one code, also kTransactionEnded after EndForUser.
  if (BeginImplicitTransaction() != kOk) return kBeginTransactionFailed;
  // This covers each early way out, exceptions included. After the commit below implicitTx_ is
  // already false and the call does nothing. In a user's transaction it does nothing either, so a
  // failed write leaves that transaction open for him to end.
  const ScopeGuard abortUnlessEnded([this] { EndImplicitTransaction(TxEnd::kAbort); });
  ResultCode result = EnsureLock(cursor, LockMode::kWrite);
  if (result == kOk) result = work();
  return result == kOk ? EndImplicitTransaction(TxEnd::kCommit) : result;
}

// The counter holds the next number to hand out.
ResultCode DavTask::AssignId(const RecordCursor& cursor, Image image) {
  // Precondition: the record type has a numbering. With a counter at 41 the image gets 41 and the
  // counter record then holds 42.
  const RecTypeListEntry::Numbering& numbering = *cursor.entry().numbering;
  RecordCursor counter(*engine_, cursor.slot(), *cursor.slot().FindEntry(numbering.counterRecType), releaseFlag_);
  uint32_t id = 0;
  // The counter belongs to another record type, so the lock that Write took does not cover it. It
  // is a write lock from the start because the read and the increment must not be separated by
  // another task's.
  ResultCode result = EnsureLock(counter, LockMode::kWrite);
  if (result == kOk) result = IncrementFirstRecord(counter, numbering.counterField, id);
  if (result == kOk) StoreUnaligned<uint32_t>(image.data() + numbering.idOffset, id);
  return result;
}

ResultCode DavTask::NewRec(int32_t db, int32_t recType, Image image) {
  RecordCursor cursor;
  const ResultCode access = CheckRecordAccess(db, recType, Access::kOrdinary, image.size(), cursor);
  if (access != kOk) return access;
  return Write(cursor, [&] {
    // The number comes first for two reasons: it has to be in the image that is stored, and
    // fetching it moves the engine's current record to the counter. The caller's own image is
    // changed, which is how he learns the number.
    ResultCode result = cursor.entry().numbering ? AssignId(cursor, image) : kOk;
    if (result == kOk) result = cursor.Insert(image.data());
    if (result != kOk) return result;
    cursor.SavePosition();
    // With the stamp of his own insert kept, the user can modify the record at once without
    // reading it again.
    return cursor.RememberStamp();
  });
}

ResultCode DavTask::ModRec(int32_t db, int32_t recType, ConstImage image) {
  RecordCursor cursor;
  const ResultCode access = CheckRecordAccess(db, recType, Access::kFirstOrChange, image.size(), cursor);
  if (access != kOk) return access;
  return Write(cursor, [&] {
    ResultCode result = ClaimWriteTarget(cursor, image.data());
    if (result == kOk) result = cursor.Rewrite(image.data());
    // The rewrite gives the record a new state, so the old stamp would make the user's own change
    // look like somebody else's at his next write.
    if (result == kOk) cursor.RememberStamp();
    return result;
  });
}

ResultCode DavTask::DelRec(int32_t db, int32_t recType, ConstImage image) {
  RecordCursor cursor;
  const ResultCode access = CheckRecordAccess(db, recType, Access::kFirstOrChange, image.size(), cursor);
  if (access != kOk) return access;
  return Write(cursor, [&] {
    ResultCode result = ClaimWriteTarget(cursor, image.data());
    if (result == kOk) result = cursor.Delete();
    if (result != kOk) return result;
    // ForgetStamp looks the stamp up by currentAddr, so the address may be cleared only
    // afterwards.
    cursor.ForgetStamp();
    cursor.entry().currentAddr = 0;
    return kOk;
  });
}

// Finds the record just as ModRec and DelRec would, but claims nothing: neither the saved position
// nor the stamps change, so a later write still notices what others did.
ResultCode DavTask::ReadWriteTarget(int32_t db, int32_t recType, ConstImage image, Image stored) {
  RecordCursor cursor;
  ResultCode result = CheckRecordAccess(db, recType, Access::kFirstOrChange, image.size(), cursor);
  if (result != kOk) return result;
  // Peek writes a whole record image, so the output must be as large as the checked input.
  if (stored.size() != image.size()) return kBadRecordSize;
  // The lock has to outlive both the search and the read; its destructor gives it back where
  // FreeReadLock allows.
  const ReadLock lock(*this, cursor);
  result = lock.result();
  if (result == kOk) result = FindWriteTarget(cursor, image.data());
  return result == kOk ? cursor.Peek(stored.data()) : result;
}

ResultCode DavTask::IncSysFld(int32_t db, int32_t recType, int32_t field, uint32_t& oldValue) {
  RecordCursor cursor;
  if (const ResultCode result = CheckListed(db, recType, Access::kFirstOrChange, cursor); result != kOk) return result;
  const KeyDescriptor* counter = cursor.entry().FindField(field);
  if (counter == nullptr) return kBadKeyId;
  if (!Is32BitInteger(counter->entry())) return kBadFieldType;
  // The increment always goes to the first record in physical order, whatever the user's position
  // is.
  return Write(cursor, [&] { return IncrementFirstRecord(cursor, field, oldValue); });
}

ResultCode DavTask::IncFld(int32_t db, int32_t recType, int32_t field, Image image) {
  const DavDbSlot* slot = OpenSlot(db);
  if (slot == nullptr) return CheckOpen(db);
  const DbStruct& dictionary = slot->desc.dictionary();
  const FieldEntry& entry = dictionary.GetFieldEntry(field);
  // The record is found through its defined key, so a type without one cannot be served, nor can a
  // field of another type.
  if (DefinedKey(db, recType) == noKey_ || !dictionary.HasField(recType, field)) return kBadKeyId;
  if (!Is32BitInteger(entry) && entry.type != FieldType::kShort) return kBadFieldType;
  RecordCursor cursor;
  const ResultCode access = CheckRecordAccess(db, recType, Access::kOrdinary, image.size(), cursor);
  if (access != kOk) return access;

  return Write(cursor, [&] {
    const KeyDescriptor& key = *cursor.entry().definedKey();
    // A failed search keeps its own code, such as kNotFound, since nothing has been changed yet.
    // Later failures all become kSaveFailed.
    if (const ResultCode result = cursor.Find(key, image.data()); result != kOk) return result;
    uint32_t oldValue = 0;
    ResultCode result = cursor.Increment(field, oldValue);
    // The record is looked up again by the key in the image and then read over that image, so the
    // caller gets the new number and the stamp that belongs to it.
    if (result == kOk) result = cursor.Find(key, image.data());
    if (result == kOk) result = cursor.ReadCurrent(image.data());
    return result == kOk ? kOk : kSaveFailed;
  });
}

}  // namespace keldb

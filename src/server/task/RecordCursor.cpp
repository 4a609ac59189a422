/*
 * Turns each step of a record operation into engine calls and their statuses into result codes.
 * Start, Find and Seek place the engine's current record, and Step, Peek, Rewrite, Delete and
 * Increment then work from there, so a placing call has to succeed first. The saved address in the
 * type's entry and the stamps in the slot outlive the cursor. They link one operation to the next:
 * a read remembers a stamp, and a later write tests it through CheckUnchanged.
 */
#include "server/task/RecordCursor.h"

#include <vector>

#include "server/task/DavTask.h"
#include "utils/container/Bytes.h"

namespace keldb {
namespace {

using engine::Status;

// A failure of the files must not pass for the end of the records.
ResultCode CodeOf(Status status) {
  switch (status) {
    case Status::kOk:
      return kOk;
    case Status::kDeleted:
    case Status::kNoCurrentRecord:
    case Status::kWrongRecordType:
      return kNotFound;
    default:
      return DavTask::MapStatus(static_cast<int32_t>(status));
  }
}

}  // namespace

ResultCode RecordCursor::Start(const KeyDescriptor* key, Direction direction) {
  const bool up = direction == Direction::kUp;
  if (key == nullptr) return CodeOf(up ? engine_->FirstRecord(db(), recType()) : engine_->LastRecord(db(), recType()));
  return CodeOf(up ? engine_->FirstKey(db(), key->field()) : engine_->LastKey(db(), key->field()));
}

ResultCode RecordCursor::Step(const KeyDescriptor* key, Direction direction) {
  const bool up = direction == Direction::kUp;
  if (key == nullptr) return CodeOf(up ? engine_->NextRecord(db(), recType()) : engine_->PrevRecord(db(), recType()));
  return CodeOf(up ? engine_->NextKey(db(), key->field()) : engine_->PrevKey(db(), key->field()));
}

ResultCode RecordCursor::FindKeyValue(const KeyDescriptor& key, const void* keyValue) {
  return CodeOf(engine_->FindKey(db(), key.field(), keyValue));
}

ResultCode RecordCursor::Find(const KeyDescriptor& key, const uint8_t* image) {
  KeyDescriptor::KeyBuffer buffer;
  return FindKeyValue(key, key.BuildKeyValue(image, buffer));
}

ResultCode RecordCursor::Seek(const KeyDescriptor& key, const uint8_t* image, Direction direction) {
  ResultCode result = Find(key, image);
  // Without an exact match the step leads to the neighbour of the missing value: with keys 10, 20
  // and 30 and a search for 25, upwards to 30 and downwards to 20.
  if (result == kNotFound) return Step(&key, direction);
  // Find stops at the first of equal keys. That is right for going up, and for a unique key there
  // is no other.
  if (result != kOk || direction == Direction::kUp || key.entry().keyKind == KeyKind::kUnique) return result;

  // Walk off the end of the duplicates, then take one step back.
  std::vector<uint8_t> record(imageSize());
  // With keys 10, 20a, 20b and 30, a downward search for 20 starts at 20a, passes 20b, stops at 30
  // and goes back to 20b.
  do {
    if (released()) return kNoSuchUser;
    result = Step(&key, Direction::kUp);
    if (result == kOk) result = Peek(record.data());
  } while (result == kOk && key.CompareKey(record.data(), image) == Order::kEqual);
  // kNotFound means that the duplicates reach to the end of the key, and the step back still works
  // from there. Other failures are passed on.
  return result == kOk || result == kNotFound ? Step(&key, Direction::kDown) : result;
}

engine::Address RecordCursor::CurrentAddress() const {
  engine::Address address = 0;
  return engine_->GetAddress(db(), &address) == Status::kOk ? address : 0;
}

ResultCode RecordCursor::RestorePosition() {
  // 0 stands for no saved position, as CurrentAddress also answers when there is no current
  // record.
  if (entry_->currentAddr == 0) return kNotFound;
  const Status status = engine_->SetCurrent(db(), recType(), entry_->currentAddr);
  return CodeOf(status == Status::kOk ? engine_->SyncKeys(db()) : status);
}

ResultCode RecordCursor::Peek(uint8_t* image) { return CodeOf(engine_->Read(db(), recType(), image)); }

ResultCode RecordCursor::ReadCurrent(uint8_t* image) {
  const ResultCode result = Peek(image);
  return result == kOk ? RememberStamp() : result;
}

ResultCode RecordCursor::Count(uint32_t& count) { return CodeOf(engine_->CountRecords(db(), recType(), &count)); }

ResultCode RecordCursor::RememberStamp() {
  if (!entry_->recEntry.isStamped()) return kOk;
  engine::Stamp stamp = 0;
  const ResultCode result = CodeOf(engine_->GetStamp(db(), &stamp));
  // Stamps are kept by address, so reading a record again replaces its older stamp.
  if (result == kOk) slot_->readStamps[CurrentAddress()] = stamp;
  return result;
}

ResultCode RecordCursor::CheckUnchanged() {
  if (!entry_->recEntry.isStamped()) return kOk;
  const auto seen = slot_->readStamps.find(CurrentAddress());
  // A record that the user has not read has nothing to compare with. Its present stamp is taken
  // and the write may go on.
  if (seen == slot_->readStamps.end()) return RememberStamp();

  const Status status = engine_->CheckStamp(db(), seen->second);
  if (status != Status::kChanged && status != Status::kDeleted) return CodeOf(status);
  // The old stamp goes first, so it cannot survive if the new one cannot be fetched. A deleted
  // record has no new one.
  slot_->readStamps.erase(seen);
  if (status == Status::kChanged) RememberStamp();
  return kRecordChanged;
}

ResultCode RecordCursor::Insert(const uint8_t* image) { return CodeOf(engine_->Insert(db(), recType(), image)); }

ResultCode RecordCursor::Rewrite(const uint8_t* image) { return CodeOf(engine_->Rewrite(db(), recType(), image)); }

ResultCode RecordCursor::Delete() {
  const Status status = engine_->Delete(db(), recType());
  // The caller has already placed the cursor on the record, so kNotFound is no ordinary miss here.
  // A record that is already deleted still gives kNotFound through CodeOf.
  return status == Status::kNotFound ? kDatabaseDamaged : CodeOf(status);
}

ResultCode RecordCursor::Increment(int32_t field, uint32_t& oldValue) {
  // The engine moves the whole field, which may be an array. The number is its first element.
  KeyDescriptor::KeyBuffer value;
  // The whole field is read and later written back, so the other elements of an array keep their
  // values.
  if (const ResultCode result = CodeOf(engine_->ReadField(db(), field, value.data())); result != kOk) return result;
  // The field must belong to this record type, as the result of FindField is used unchecked.
  if (entry_->FindField(field)->entry().type == FieldType::kShort) {
    oldValue = LoadUnaligned<uint16_t>(value.data());
    // The cast does the wrapping: 65535 becomes 0, while oldValue still reports 65535.
    StoreUnaligned<uint16_t>(value.data(), static_cast<uint16_t>(oldValue + 1));
  } else {
    oldValue = LoadUnaligned<uint32_t>(value.data());
    StoreUnaligned<uint32_t>(value.data(), oldValue + 1);
  }
  return engine_->WriteField(db(), field, value.data()) == Status::kOk ? kOk : kSaveFailed;
}

}  // namespace keldb

#pragma once

#include <atomic>
#include <cstdint>

#include "engine/Task.h"
#include "server/task/DavDbSlot.h"
#include "utils/error/ResultCode.h"

namespace keldb {

// The engine's position in one record type, for the length of one operation of a DavTask. It takes no locks.
//
// The engine has one current record for a whole database, which every list and count moves. The user's position in a
// record type is therefore kept apart, in the type's entry, and changes only through SavePosition.
//
// A null key means physical order. Whatever means "no such record" is answered as kNotFound.
class RecordCursor {
 public:
  RecordCursor() = default;
  RecordCursor(engine::Task& engine, DavDbSlot& slot, RecTypeListEntry& entry, const std::atomic<bool>& releaseFlag)
      : engine_(&engine), slot_(&slot), entry_(&entry), releaseFlag_(&releaseFlag) {}

  DavDbSlot& slot() const { return *slot_; }
  RecTypeListEntry& entry() const { return *entry_; }
  int32_t recType() const { return entry_->recType; }
  uint32_t imageSize() const { return entry_->recEntry.imageSize(); }
  // Long walks ask at every record.
  bool released() const { return releaseFlag_->load(std::memory_order_relaxed); }

  // To the record at which a walk in this direction starts.
  ResultCode Start(const KeyDescriptor* key, Direction direction);
  ResultCode Step(const KeyDescriptor* key, Direction direction);
  // To the first record with the key value, or with the value that a record image has.
  ResultCode FindKeyValue(const KeyDescriptor& key, const void* keyValue);
  ResultCode Find(const KeyDescriptor& key, const uint8_t* image);
  // To the record at which a walk from the image's value starts: upwards the first that is not below it, downwards the
  // last that is not above it. kNoSuchUser when released.
  ResultCode Seek(const KeyDescriptor& key, const uint8_t* image, Direction direction);

  // 0 without a current record.
  engine::Address CurrentAddress() const;
  void SavePosition() { entry_->currentAddr = CurrentAddress(); }
  ResultCode RestorePosition();

  // Peek is for records that the user may never get to see, whose stamps must therefore not count as read.
  ResultCode Peek(uint8_t* image);
  ResultCode ReadCurrent(uint8_t* image);
  ResultCode Count(uint32_t& count);

  // The change test. It does nothing for a record type without stamps.
  ResultCode RememberStamp();
  // kRecordChanged tells the user of the change, so the next attempt passes.
  ResultCode CheckUnchanged();
  // Whether there was a stamp for the saved position.
  bool ForgetStamp() { return slot_->readStamps.erase(entry_->currentAddr) != 0; }

  ResultCode Insert(const uint8_t* image);
  ResultCode Rewrite(const uint8_t* image);
  ResultCode Delete();
  // Adds one to an integer field of the current record, wrapping around. kSaveFailed when it cannot be written.
  ResultCode Increment(int32_t field, uint32_t& oldValue);

 private:
  int db() const { return slot_->engineDbNo; }

  engine::Task* engine_ = nullptr;
  DavDbSlot* slot_ = nullptr;
  RecTypeListEntry* entry_ = nullptr;
  const std::atomic<bool>* releaseFlag_ = nullptr;
};

}  // namespace keldb

#pragma once

#include <cstdint>
#include <string_view>

namespace keldb::engine {

// What an engine call answers. The positive values are ordinary outcomes; the negative ones are errors. The numbers
// reach clients, so they never change.
enum class Status : int32_t {
  kOk = 0,
  kNotFound = 2,     // No such record, or no further one.
  kDuplicate = 3,    // A unique key has this value already.
  kUnavailable = 5,  // Another task kept the lock for the whole wait, or its open mode excludes this one.
  kDeleted = 6,      // The current record has been deleted since it became current.
  kChanged = 7,      // The current record has been rewritten since its stamp was taken.

  // The caller's mistakes.
  kBadDatabase = -2,  // No tablespace is open under this number, or there is no such dictionary.
  kBadRecordType = -3,
  kBadField = -5,  // No such field, or not a key where one is needed.
  kBadFile = -6,   // No such file number.
  kNoCurrentRecord = -8,
  kWrongRecordType = -9,  // The current record is not of the expected type.
  kBadName = -12,         // Not a valid lock-manager name.
  kNotExclusive = -20,    // Administration needs OpenMode::kExclusive.
  kNotLocked = -24,       // A write without the write lock.
  kInTransaction = -26,
  kNoTransaction = -27,     // Commit or abort without a transaction.
  kNeedsTransaction = -31,  // A write, or a write lock of a shared tablespace, outside a transaction.
  kAborted = -32,           // The transaction lost its writes to a close or an error and cannot commit.

  // Trouble with the files or the machine.
  kNoSpace = -900,  // The disk or the tablespace is full.
  kIoError = -901,
  kNoMemory = -902,
  kCorrupt = -903,          // The dictionary or the data file is damaged.
  kNoDataFile = -904,       // The tablespace has not been initialised.
  kWrongDictionary = -905,  // The data file was made for other record layouts.
  kKeyTooLong = -906,
  kInUse = -907,          // Another process has the tablespace open.
  kInDoubt = -908,        // A commit could be neither finished nor undone; reopening the tablespaces settles it.
  kNoDescriptors = -909,  // The process has no file descriptor left.
};

// A short English description.
std::string_view StatusText(Status status);

}  // namespace keldb::engine

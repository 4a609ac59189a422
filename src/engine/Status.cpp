/*
 * Maps a status to a fixed English phrase with a single switch and keeps no state. The phrases are
 * string literals, so a returned view stays valid as long as the process runs, and nobody has to
 * free or copy it.
 */
#include "engine/Status.h"

namespace keldb::engine {

std::string_view StatusText(Status status) {
  // There is no default label, so a compiler that checks switches over enums can point out an
  // enumerator that was added to Status without a text here.
  switch (status) {
    case Status::kOk:
      return "no error";
    case Status::kNotFound:
      return "record not found";
    case Status::kDuplicate:
      return "duplicate key value";
    case Status::kUnavailable:
      return "held by another task";
    case Status::kDeleted:
      return "the record has been deleted";
    case Status::kChanged:
      return "the record has been changed";
    case Status::kBadDatabase:
      return "no such tablespace";
    case Status::kBadRecordType:
      return "no such record type";
    case Status::kBadField:
      return "no such field or key";
    case Status::kBadFile:
      return "no such file number";
    case Status::kNoCurrentRecord:
      return "no current record";
    case Status::kWrongRecordType:
      return "the current record is of another type";
    case Status::kBadName:
      return "invalid name";
    case Status::kNotExclusive:
      return "the tablespace is not open exclusively";
    case Status::kNotLocked:
      return "the record type is not locked for writing";
    case Status::kInTransaction:
      return "a transaction is active";
    case Status::kNoTransaction:
      return "no transaction is active";
    case Status::kNeedsTransaction:
      return "writing needs a transaction";
    case Status::kAborted:
      return "the transaction has been aborted";
    case Status::kNoSpace:
      return "no space left";
    case Status::kIoError:
      return "input or output error";
    case Status::kNoMemory:
      return "out of memory";
    case Status::kCorrupt:
      return "damaged file";
    case Status::kNoDataFile:
      return "the data file is missing";
    case Status::kWrongDictionary:
      return "the data does not belong to this dictionary";
    case Status::kKeyTooLong:
      return "key too long";
    case Status::kInUse:
      return "in use by another process";
    case Status::kInDoubt:
      return "a commit is in doubt until the tablespace is reopened";
    case Status::kNoDescriptors:
      return "no file descriptor is left";
  }
  // Reached by a number that is no enumerator, such as 4 or -1 cast to Status, which the enum's
  // fixed underlying type permits. Without this line such a call would run off the end of the
  // function, which is undefined behaviour.
  return "unknown status";
}

}  // namespace keldb::engine

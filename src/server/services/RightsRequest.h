#pragma once

#include <cstdint>
#include <string_view>

#include "server/session/Op.h"

namespace keldb {

// What a request does with a blob of any kind: one kept in a blob tablespace, a blob stream, or the bytes of a
// registered blob file. Blobs belong to no table that a grant could name, so they are judged as the rows of the blob
// tablespace: a read needs SELECT on it, a store INSERT and a delete DELETE.
enum class BlobUse : uint8_t { kNone, kRead, kStore, kDelete };

// What a lock on a record type asks for. A read lock keeps every writer off the table, and a write lock everyone else,
// for as long as its holder likes, so each takes a right that the holder could use it for: a read lock SELECT, a write
// lock a right to write the table.
enum class LockUse : uint8_t { kNone, kRead, kWrite };

// What a user is about to do, as the privilege test needs to know it.
struct RightsRequest {
  Op op = Op::kNone;

  // The table of a record operation, by the number under which the user has its database open. The test goes by the
  // dictionary that is open there, never by the number.
  int32_t db = -1;
  int32_t recType = -1;

  // With a blob, `db` is the blob tablespace's number, or -1 for the database's own, BLOBDB.
  BlobUse blob = BlobUse::kNone;

  // With a lock, `db` and `recType` name the record type that it locks.
  LockUse lock = LockUse::kNone;

  // The sequence of kGetNextId, or the parameter of kGetServerParam.
  std::string_view name = {};

  // A write to SYSDB is judged by its rows. Both have the size of the record type's images, and neither may change
  // between the test and the write.
  const void* image = nullptr;
  const void* stored = nullptr;  // The row that a modify or delete would hit; null when there is none.
};

}  // namespace keldb

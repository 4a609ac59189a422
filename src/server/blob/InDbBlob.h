#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keldb/keldb.h"
#include "utils/container/MallocBuffer.h"
#include "utils/error/ResultCode.h"

namespace keldb {

class DavTask;

// The number under which a login opens the blob database, kBlobDbName.
inline constexpr int32_t kBlobDbNumber = KELDB_BLOBDB_NUMBER;

// One user's handle on a blob database, which stores byte strings of any length as ordinary records: a head with the
// id and the length, segments taken from twelve record types that hold 10, 20, ... 20480 bytes, and for each segment a
// link that gives its place in the blob.
//
// On a shared database outside a transaction, a save or a delete is a transaction of its own. Otherwise what it did
// before a failure stays, for the caller's transaction to undo. A handle is used like its task, which must outlive it.
class InDbBlob {
 public:
  // Opens the blob database under the number `db`; openResult() tells whether that worked.
  InDbBlob(DavTask& task, int32_t db, std::string_view name);
  InDbBlob(const InDbBlob&) = delete;
  InDbBlob& operator=(const InDbBlob&) = delete;
  // Closes the database.
  ~InDbBlob();

  ResultCode openResult() const { return openResult_; }
  int32_t db() const { return db_; }
  const std::string& name() const { return name_; }

  // `blobId` is set on success only. kBeginTransactionFailed when another writer does not let go in time.
  ResultCode Save(int32_t& blobId, std::span<const uint8_t> data);
  // kNotFound for an unknown id, and kDatabaseDamaged for a blob that has lost a piece. `data` is set on success only.
  ResultCode Read(int32_t blobId, MallocBuffer& data);
  ResultCode Delete(int32_t blobId);

  // Whether the database now open under the number has the blob database's record types. Blob calls are judged by
  // the rights on the whole tablespace, so they must never be let loose on ordinary tables.
  bool HasBlobLayout() const;

  // Appends a request in this mode for each record type of the blob database.
  void ForEachRecordType(std::vector<SrvLockRequest>& requests, char mode) const;

  // The record type of the next segment. Every segment but a blob's last is full.
  static int32_t SegmentTypeFor(size_t remaining);

 private:
  template <typename Work>
  ResultCode InOwnTransaction(std::string_view id, Work work);
  bool NeedsOwnTransaction() const;
  void DefineKeys();
  ResultCode SaveRecords(int32_t& blobId, std::span<const uint8_t> data);
  ResultCode ReadRecords(int32_t blobId, MallocBuffer& data);
  ResultCode ReadSegments(int32_t blobId, std::span<uint8_t> data);
  ResultCode DeleteRecords(int32_t blobId);

  DavTask& task_;
  int32_t db_;
  std::string name_;
  ResultCode openResult_;
};

}  // namespace keldb

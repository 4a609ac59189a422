#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "keldb/keldb.h"
#include "server/session/UserTable.h"
#include "utils/container/MallocBuffer.h"
#include "utils/error/ResultCode.h"

namespace keldb {

class SysDb;

// With mode 0 or 1, one of the ten reserved files of the database directory. With any other, the registered blob file
// whose id is `kind`.
struct DataFileId {
  bool IsRegistered() const { return mode != 0 && mode != 1; }

  uint32_t kind = 0;
  int8_t mode = 0;
};

// The bytes that one database keeps in plain files beside it. Such a file is only ever appended to and has no header;
// what is deleted stays in it.
//
// A data file is addressed by offset, and its bytes pass through the caller's scrambler. A blob is a row of
// FILEBLOBHEAD and a list of rows of FILEBLOBSEGMENT, each a byte range of a file that FILEBLOBS registers. It is
// written and read through a stream, which only the slot that opened it can see.
//
// Thread-safe. Whoever passes a user record or names a slot's streams holds that slot's lock. A file that the arguments
// do not name is kDataFileUnavailable, one whose name has come to lead where no blob file may lie kFileWriteError, and
// a stream that is not open is kNotFound. A buffer is set only on success. Rights are the caller's to check.
class FileBlobHandler {
 public:
  static constexpr int32_t kNewBlob = -1;

  // Reads the registry through a slot that has SYSDB open, and creates the files that are missing. A failure is logged,
  // and the rows read so far count. A row whose file may not be used (PlaceBlobFile) is logged and left out, and the
  // answer is then kFileWriteError. The first slot after a Reset, the service session's, becomes the handler's own.
  ResultCode Load(SrvSlot slot);
  // Forgets the registry. Open streams stay.
  void Reset();

  // The size, in decimal, of the registered file with this alias in any case; kNotFound when there is none.
  ResultCode Lookup(std::string_view alias, std::string& sizeText) const;
  // The registered names in the order of their ids, with their macros unexpanded.
  std::vector<std::string> ListFiles() const;

  // kFileReadError unless the file holds the whole range.
  ResultCode FindData(const SrvUserRecord& user, DataFileId file, uint32_t offset, uint32_t size, MallocBuffer& data);
  // Scrambles `data` in place and appends it. It is on disk when the answer is kOk. A data file stays below 4 GiB.
  ResultCode WriteData(const SrvUserRecord& user, DataFileId file, std::span<uint8_t> data, uint32_t& offset);

  // Opens a stream on a stored blob or, for kNewBlob, on a new one in the file `fileId`, whose id `headId` receives.
  // A slot keeps at most kMaxKeptObjects streams and kMaxKeptSegments segments in them; beyond, kOutOfMemory.
  ResultCode CreateBlob(const SrvUserRecord& user, int32_t fileId, int32_t& headId);
  // Appends one segment; kOutOfMemory when the slot's streams hold kMaxKeptSegments.
  ResultCode Write(const SrvUserRecord& user, int32_t headId, std::span<const uint8_t> data);
  // The next segment; kEndOfList after the last.
  ResultCode Read(const SrvUserRecord& user, int32_t headId, MallocBuffer& data);
  // Stores the blob's rows, in the user's transaction if there is one, and leaves the stream open; a blob can be stored
  // once. Without `save` it only drops the stream.
  ResultCode Close(const SrvUserRecord& user, int32_t headId, bool save);
  // Drops the stream, if open, and deletes the blob's rows.
  ResultCode Destroy(const SrvUserRecord& user, int32_t headId);

  void DropStreams(SrvSlot slot) { streams_[slot].clear(); }

 private:
  struct FileBlobEntry {
    std::string alias;
    std::string fileName;
  };
  using Directory = std::map<int32_t, FileBlobEntry>;

  struct BlobSegment {
    uint64_t offset = 0;
    uint32_t size = 0;
  };

  struct BlobStream {
    int32_t fileId = 0;
    std::vector<BlobSegment> segments = {};
    size_t cursor = 0;  // The next segment to read.
  };

  static ResultCode OpenFiles(SrvSlot slot, Directory& directory);
  static ResultCode ReadRows(SysDb& sysDb, int32_t headId, BlobStream& stream);
  static void StoreRows(SysDb& sysDb, SrvSlot slot, int32_t headId, const BlobStream& stream);

  // kDataFileUnavailable for a file that is not registered, and kFileWriteError, logged, for one that may not be used.
  ResultCode BlobFilePath(int32_t fileId, SrvSlot slot, std::string& path) const;
  ResultCode DataFilePath(DataFileId file, const UserIdentity& user, std::string& path) const;
  BlobStream* FindStream(const UserIdentity& user, int32_t headId);
  size_t SegmentsOf(SrvSlot slot) const;

  std::atomic<SrvSlot> slot_ = kNoSuchUser;

  mutable std::mutex directoryMutex_;
  Directory directory_;

  // Byte-range locks never wait, so without this the second of two appends would fail.
  std::mutex appendMutex_;

  // By slot and head id.
  std::array<std::map<int32_t, BlobStream>, kMaxUsers> streams_;
};

}  // namespace keldb

/*
 * Keeps a blob's segments as a list in memory while its bytes go straight into the registered
 * file, and stores the rows that describe them only when the stream is closed with `save`.
 * CreateBlob comes first: it puts an empty stream, or one filled by ReadRows, into the slot's map,
 * where Write, Read and Close find it by head id. Unlike data files, blob bytes do not pass
 * through the scrambler. WithBlobTables turns exceptions into codes, so the work inside it throws
 * to undo a transaction. The maps have no mutex and rely on the slot's lock.
 */
#include <limits>
#include <utility>

#include "platform/File.h"
#include "server/blob/FileBlobHandler.h"
#include "server/services/SysDb.h"
#include "server/session/Log.h"
#include "server/task/SlotBounds.h"
#include "utils/container/FunctionRef.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Format.h"
#include "utils/text/Numbers.h"

namespace keldb {
namespace {

constexpr std::string_view kHeadTable = "fileblobhead";
constexpr std::string_view kSegmentTable = "fileblobsegment";

void LogFailure(SrvSlot slot, const char* what, const KelExceptBase& error) {
  UserLog(slot, LogLevel::kError, FormatStr("%s (Code: %i - %s)\n", what, error.GetCode(), error.what()));
}

// Logs the thread's last system error.
ResultCode FileFailure(SrvSlot slot, const char* what, const std::string& path, ResultCode result) {
  // Read before another system call can replace it. Callers come here directly after the failure,
  // with the file object still alive, since closing it might change the error.
  const ResultCode error = platform::LastError();
  LogFailure(slot, what, KelExceptSys(error, StrVector(path)));
  return result;
}

// Runs `work` on the blob tables as the server's own access. An exception is logged and answered with its code.
ResultCode WithBlobTables(SrvSlot slot, FunctionRef<ResultCode(SysDb&)> work) {
  // Names the stage that an exception interrupts: opening the tables, then the work on them. A
  // code that `work` returns without throwing is not logged.
  const char* failure = "Custom file blobs not supported.";
  try {
    SysDb sysDb(slot, SysDb::Transaction::kJoin);
    sysDb.Table(kHeadTable).SetKey("fh_id");
    sysDb.Table(kSegmentTable).SetKey("fs_id");
    failure = "Custom file blob handle error.";
    return work(sysDb);
  } catch (const KelExceptBase& error) {
    LogFailure(slot, failure, error);
    return error.GetCode();
  }
}

// Joins the slot's transaction or, when it has none, runs `work` in one of its own.
void InTransaction(SrvSlot slot, const char* id, FunctionRef<void()> work) {
  const ResultCode begun = SrvBeginTransaction(slot, id, 0, nullptr);
  // The transaction was begun elsewhere, so its commit or rollback is left to whoever began it,
  // even when `work` throws.
  if (begun == kTransactionActive) return work();
  ThrowIfFailed(begun);
  ScopeGuard rollback([slot] { SrvEndTransaction(slot, 0); });
  work();
  // Dismissed before the commit, so that the transaction is ended once.
  rollback.Dismiss();
  ThrowIfFailed(SrvEndTransaction(slot, 1));
}

uint32_t WordOf(const DavTable& table, std::string_view field) {
  return static_cast<uint32_t>(table.FieldByName(field).AsLong());
}

// Keeps the low 32 bits. An offset of 4294967312 is stored as 16 in fs_offset_lo and, shifted
// right by 32, as 1 in fs_offset_hi; ReadRows joins them again as 1 << 32 | 16.
void SetWord(DavTable& table, std::string_view field, uint64_t value) {
  table.FieldByName(field).SetText(ULongToString(static_cast<uint32_t>(value)));
}

}  // namespace

// The pointer holds until this stream is erased; adding other streams does not move it, since the
// nodes of a std::map stay in place.
FileBlobHandler::BlobStream* FileBlobHandler::FindStream(const UserIdentity& user, int32_t headId) {
  const auto stream = streams_[user.slot].find(headId);
  return stream != streams_[user.slot].end() ? &stream->second : nullptr;
}

size_t FileBlobHandler::SegmentsOf(SrvSlot slot) const {
  size_t segments = 0;
  for (const auto& [id, stream] : streams_[slot]) segments += stream.segments.size();
  return segments;
}

ResultCode FileBlobHandler::CreateBlob(const SrvUserRecord& user, int32_t fileId, int32_t& headId) {
  BlobStream stream{.fileId = fileId};
  ResultCode result = kOk;
  if (headId == kNewBlob) {
    const ServerAccess access;
    result = SrvGetNextId(user.slot, "sysdb_fileblobhead_nextid", &headId);
  } else {
    // For a stored blob the head row decides the file, and the `fileId` passed in is overwritten.
    result = WithBlobTables(user.slot, [&](SysDb& sysDb) { return ReadRows(sysDb, headId, stream); });
  }
  if (result != kOk) return result;
  // The bounds come after the blob's own checks. A stream opened again takes the place of the one of its id.
  const auto open = streams_[user.slot].find(headId);
  const bool isOpen = open != streams_[user.slot].end();
  if (!isOpen && streams_[user.slot].size() >= kMaxKeptObjects) return kOutOfMemory;
  // The segments of a stream about to be replaced do not count. With 100 held, 30 of them in the
  // old stream, and 50 read anew, 120 is compared with the bound.
  const size_t kept = SegmentsOf(user.slot) - (isOpen ? open->second.segments.size() : 0);
  if (kept + stream.segments.size() > kMaxKeptSegments) return kOutOfMemory;
  // Opening a blob again restarts reading at its first segment and forgets segments that were
  // written but not stored.
  streams_[user.slot][headId] = std::move(stream);
  return kOk;
}

ResultCode FileBlobHandler::ReadRows(SysDb& sysDb, int32_t headId, BlobStream& stream) {
  DavTable head = sysDb.Table(kHeadTable);
  head.FieldByName("fh_id").SetLong(headId);
  if (!head.FindRecByKey("fh_id")) return kNotFound;
  stream.fileId = head.FieldByName("fb_id").AsLong();

  // The map sorts the segments by fs_id, whatever order the rows come in. StoreRows draws those
  // ids one after another in the order of the stream.
  std::map<int32_t, BlobSegment> byId;
  for (DavTable rows = sysDb.RowsWhere(kSegmentTable, "fh_id", headId); rows.ListNext();) {
    byId[rows.FieldByName("fs_id").AsLong()] = {
        .offset = uint64_t{WordOf(rows, "fs_offset_hi")} << 32 | WordOf(rows, "fs_offset_lo"),
        .size = WordOf(rows, "fs_size")};
  }
  for (const auto& [id, segment] : byId) stream.segments.push_back(segment);
  return kOk;
}

ResultCode FileBlobHandler::Write(const SrvUserRecord& user, int32_t headId, std::span<const uint8_t> data) {
  BlobStream* stream = FindStream(user, headId);
  if (stream == nullptr) return kNotFound;
  std::string path;
  if (const ResultCode result = BlobFilePath(stream->fileId, user.slot, path); result != kOk) return result;
  // Tested before the append, so that a refused segment leaves no bytes in the file.
  if (SegmentsOf(user.slot) >= kMaxKeptSegments) return kOutOfMemory;

  platform::File file;
  std::optional<uint64_t> offset;
  if (file.Open(path, platform::Access::kReadWrite)) {
    const std::lock_guard lock(appendMutex_);
    // The bound is far above that of a data file, because a segment row keeps its offset in two
    // 32-bit words. Nothing is synced here; Close does that once for the whole stream.
    offset = file.AppendLocked(data.data(), data.size(), std::numeric_limits<int64_t>::max());
  }
  if (!offset) return FileFailure(user.slot, "Custom file blob write error.", path, kFileWriteError);
  stream->segments.push_back({.offset = *offset, .size = static_cast<uint32_t>(data.size())});
  return kOk;
}

ResultCode FileBlobHandler::Read(const SrvUserRecord& user, int32_t headId, MallocBuffer& data) {
  BlobStream* stream = FindStream(user, headId);
  if (stream == nullptr) return kNotFound;
  if (stream->cursor == stream->segments.size()) return kEndOfList;
  std::string path;
  if (const ResultCode result = BlobFilePath(stream->fileId, user.slot, path); result != kOk) return result;

  const BlobSegment& segment = stream->segments[stream->cursor];
  MallocBuffer bytes(segment.size);
  platform::File file;
  if (!file.Open(path, platform::Access::kRead) || !file.ReadExactly(segment.offset, bytes.data(), segment.size)) {
    return FileFailure(user.slot, "Custom file blob read error.", path, kFileReadError);
  }
  // Moves only after a full read, so a failed one can be repeated for the same segment.
  ++stream->cursor;
  data = std::move(bytes);
  return kOk;
}

ResultCode FileBlobHandler::Close(const SrvUserRecord& user, int32_t headId, bool save) {
  const BlobStream* open = FindStream(user, headId);
  if (open == nullptr) return kNotFound;
  if (!save) {
    streams_[user.slot].erase(headId);
    return kOk;
  }

  // The bytes reach the disk before the rows that point at them.
  const BlobStream stream = *open;  // A trigger on the blob tables may close it.
  std::string path;
  const ResultCode found = BlobFilePath(stream.fileId, user.slot, path);
  // A file that is no longer registered gives kDataFileUnavailable instead: the sync is then
  // skipped and the rows are stored all the same.
  if (found == kFileWriteError) return found;
  if (platform::File file; found == kOk && !(file.Open(path, platform::Access::kReadWrite) && file.Sync())) {
    return FileFailure(user.slot, "Custom file blob write error.", path, kFileWriteError);
  }
  return WithBlobTables(user.slot, [&](SysDb& sysDb) {
    InTransaction(user.slot, "sys-append-blob", [&] { StoreRows(sysDb, user.slot, headId, stream); });
    return kOk;
  });
}

void FileBlobHandler::StoreRows(SysDb& sysDb, SrvSlot slot, int32_t headId, const BlobStream& stream) {
  DavTable head = sysDb.Table(kHeadTable);
  head.FieldByName("fh_id").SetLong(headId);
  head.FieldByName("fb_id").SetLong(stream.fileId);
  head.NewRec();

  DavTable rows = sysDb.Table(kSegmentTable);
  for (const BlobSegment& segment : stream.segments) {
    int32_t id = 0;
    ThrowIfFailed(SrvGetNextId(slot, "sysdb_fileblobsegment_nextid", &id));
    rows.FieldByName("fs_id").SetLong(id);
    rows.FieldByName("fh_id").SetLong(headId);
    SetWord(rows, "fs_offset_lo", segment.offset);
    SetWord(rows, "fs_offset_hi", segment.offset >> 32);
    SetWord(rows, "fs_size", segment.size);
    rows.NewRec();
  }
}

ResultCode FileBlobHandler::Destroy(const SrvUserRecord& user, int32_t headId) {
  // The stream goes first and stays gone whatever the tables answer. For a new blob that was never
  // stored, the head row is missing below and the answer is kNotFound.
  streams_[user.slot].erase(headId);
  return WithBlobTables(user.slot, [&](SysDb& sysDb) {
    DavTable rows = sysDb.RowsWhere(kSegmentTable, "fh_id", headId);
    DavTable head = sysDb.Table(kHeadTable);
    InTransaction(user.slot, "sys-destroy-blob", [&] {
      while (rows.ListNext()) {
        // With kAnswer a missing row is reported by the return value. The throw then takes back
        // the rows already deleted, if the transaction was begun here.
        if (!rows.DelRec(IfMissing::kAnswer)) Throw(kNotFound, "sys-destroy-blob-segment");
      }
      head.FieldByName("fh_id").SetLong(headId);
      if (!head.DelRec(IfMissing::kAnswer)) Throw(kNotFound, "sys-destroy-blob-head");
    });
    return kOk;
  });
}

}  // namespace keldb

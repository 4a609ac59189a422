#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>

#include "server/blob/FileBlobHandler.h"
#include "server/blob/InDbBlob.h"
#include "server/exports/Serve.h"
#include "server/services/ServiceSession.h"
#include "server/task/OpenBarrier.h"
#include "tablelib/DbDescMap.h"
#include "utils/container/Bytes.h"

using namespace keldb;

namespace {

// kOk when the user may use blobs so: in the blob tablespace open under `db`, or, with -1, in the database's BLOBDB,
// which stands for the blob files too. No rights can be read while an administrator has the files.
ResultCode MayUseBlobs(SrvSession& session, const Call& call, BlobUse use, int32_t db = -1) {
  if (CheckUserRight(session.user(), {.op = call.op, .db = db, .blob = use})) return kOk;
  return OpenBarrier::Blocks(session.user().dbPath) ? kDatabaseClosed : kAccessDenied;
}

ResultCode OpenBlobDatabase(SrvSession& session, int32_t db, const char* name) {
  if (!session.MayOpenDatabases()) return kDatabaseClosed;
  auto blobs = std::make_unique<InDbBlob>(session.engine(), db, name);
  const ResultCode result = blobs->openResult();
  if (result == kOk) session.user().blobs.push_back(std::move(blobs));
  return result;
}

// A blob database that the login could not open for want of room, of descriptors or of address space, or because its
// file or its dictionary was damaged, is opened at the first blob call instead, so that the user is told the fault
// while it lasts, and has his blobs once it is over. Only where the database's own check would refuse the call as
// closed: kOk leaves the call to that check.
ResultCode ReopenAfterFault(SrvSession& session, int32_t db) {
  SrvUserRecord& user = session.user();
  constexpr ResultCode kFaults[] = {kFileWriteError, kTooManyUsers, kOutOfMemory, kFileReadError, kDatabaseDamaged};
  if (db != kBlobDbNumber || std::ranges::find(kFaults, user.loginBlobOpen) == std::end(kFaults)) return kOk;
  if (user.FindOpenBlob(db) != nullptr || session.CheckDb(db) != kDatabaseClosed) return kOk;
  const ResultCode result = OpenBlobDatabase(session, db, kBlobDbName);
  if (result == kOk) user.loginBlobOpen = kOk;
  return result;
}

// The database must be open, as for a call On it, and then be one that the user opened for blobs.
SrvResult ServeBlob(SrvSlot slot, Call call, BlobUse use, int32_t db, FunctionRef<ResultCode(InDbBlob&)> work) {
  return Serve(slot, call.About(db), [&](SrvSession& session) {
    if (const ResultCode reopened = ReopenAfterFault(session, db); reopened != kOk) return reopened;
    if (const ResultCode open = session.CheckDb(db); open != kOk) return open;
    InDbBlob* blobs = session.user().FindOpenBlob(db);
    if (blobs == nullptr || !blobs->HasBlobLayout()) return kDatabaseClosed;
    const ResultCode refusal = MayUseBlobs(session, call, use, db);
    return refusal == kOk ? work(*blobs) : refusal;
  });
}

// `use` is asked before the work; kNone leaves the question to the work.
SrvResult ServeFileBlob(SrvSlot slot, Call call, BlobUse use,
                        FunctionRef<ResultCode(ServiceSession&, SrvUserRecord&)> work) {
  return Serve(slot, call.WithService(), [&](SrvSession& session) {
    const ResultCode refusal = use != BlobUse::kNone ? MayUseBlobs(session, call, use) : kOk;
    return refusal == kOk ? work(session.service(), session.user()) : refusal;
  });
}

}  // namespace

SrvResult SrvOpenBlob(SrvSlot slot, int32_t db, const char* name) {
  return Serve(slot, Call(Op::kOpenBlob).About(db).Text(name).Needs(name),
               [&](SrvSession& session) { return OpenBlobDatabase(session, db, name); });
}

SrvResult SrvNewBlobEx(SrvSlot slot, int32_t db, int32_t* blobId, uint32_t size, const void* data) {
  return ServeBlob(slot, Call(Op::kNewBlob).Needs(blobId).NeedsBytes(data, size), BlobUse::kStore, db,
                   [&](InDbBlob& blobs) { return blobs.Save(*blobId, AsBytes(data, size)); });
}

SrvResult SrvFindBlobEx(SrvSlot slot, int32_t db, int32_t blobId, uint32_t* size, void** data) {
  return ServeBlob(slot, Call(Op::kFindBlob).Needs(size, data), BlobUse::kRead, db, [&](InDbBlob& blobs) {
    MallocBuffer content;
    const ResultCode result = blobs.Read(blobId, content);
    return result != kOk ? result : HandOver(std::move(content), data, size);
  });
}

SrvResult SrvDelBlobEx(SrvSlot slot, int32_t db, int32_t blobId) {
  return ServeBlob(slot, Call(Op::kDelBlob), BlobUse::kDelete, db,
                   [&](InDbBlob& blobs) { return blobs.Delete(blobId); });
}

SrvResult SrvNewBlob(SrvSlot slot, int32_t* blobId, uint32_t size, const void* data) {
  return SrvNewBlobEx(slot, kBlobDbNumber, blobId, size, data);
}

SrvResult SrvFindBlob(SrvSlot slot, int32_t blobId, uint32_t* size, void** data) {
  return SrvFindBlobEx(slot, kBlobDbNumber, blobId, size, data);
}

SrvResult SrvDelBlob(SrvSlot slot, int32_t blobId) { return SrvDelBlobEx(slot, kBlobDbNumber, blobId); }

SrvResult SrvFindData(SrvSlot slot, uint32_t* sizeOut, void** data, uint32_t size, uint32_t offset, uint32_t kind,
                      uint32_t mode) {
  const DataFileId file{kind, static_cast<int8_t>(mode)};
  const Call call = Call(Op::kFindData).Needs(sizeOut, data).Guarded();
  return ServeFileBlob(slot, call, file.IsRegistered() ? BlobUse::kRead : BlobUse::kNone,
                       [&](ServiceSession& service, SrvUserRecord& user) {
                         *sizeOut = size;
                         MallocBuffer content;
                         const ResultCode result = service.FindFileData(user, file, offset, size, content);
                         if (result != kDataFileUnavailable) *data = content.Release();
                         return result;
                       });
}

SrvResult SrvWriteData(SrvSlot slot, uint32_t size, void** data, uint32_t* offset, uint32_t kind, uint32_t mode) {
  const DataFileId file{kind, static_cast<int8_t>(mode)};
  Call call = Call(Op::kWriteData).About(static_cast<int32_t>(kind), file.mode).Needs(data, offset).Guarded();
  if (data != nullptr) call.NeedsBytes(*data, size);
  return ServeFileBlob(slot, call, file.IsRegistered() ? BlobUse::kStore : BlobUse::kNone,
                       [&](ServiceSession& service, SrvUserRecord& user) {
                         return service.WriteFileData(user, file, AsImage(*data, size), *offset);
                       });
}

SrvResult SrvCreateBlobStream(SrvSlot slot, int32_t fileId, int32_t* headId) {
  // A new blob is a store to come; opening a stored one reads it.
  const BlobUse use = headId != nullptr && *headId != FileBlobHandler::kNewBlob ? BlobUse::kRead : BlobUse::kStore;
  return ServeFileBlob(
      slot, Call(Op::kCreateBlobStream).About(-1, -1, fileId).Needs(headId), use,
      [&](ServiceSession& service, SrvUserRecord& user) { return service.BlobStreamCreate(user, fileId, *headId); });
}

SrvResult SrvWriteBlobStream(SrvSlot slot, int32_t headId, uint32_t size, const void* data) {
  return ServeFileBlob(slot, Call(Op::kWriteBlobStream).NeedsBytes(data, size), BlobUse::kStore,
                       [&](ServiceSession& service, SrvUserRecord& user) {
                         return service.BlobStreamWrite(user, headId, AsBytes(data, size));
                       });
}

SrvResult SrvReadBlobStream(SrvSlot slot, int32_t headId, uint32_t* size, void** data) {
  const Call call = Call(Op::kReadBlobStream).Needs(size, data);
  return ServeFileBlob(slot, call, BlobUse::kRead, [&](ServiceSession& service, SrvUserRecord& user) {
    MallocBuffer segment;
    const ResultCode result = service.BlobStreamRead(user, headId, segment);
    return result != kOk ? result : HandOver(std::move(segment), data, size);
  });
}

// A stream that is dropped unsaved was the slot's own and leaves nothing behind.
SrvResult SrvCloseBlobStream(SrvSlot slot, int32_t headId, uint32_t save) {
  return ServeFileBlob(
      slot, Call(Op::kCloseBlobStream), save != 0 ? BlobUse::kStore : BlobUse::kNone,
      [&](ServiceSession& service, SrvUserRecord& user) { return service.BlobStreamClose(user, headId, save != 0); });
}

SrvResult SrvDestroyBlobStream(SrvSlot slot, int32_t headId) {
  return ServeFileBlob(
      slot, Call(Op::kDestroyBlobStream), BlobUse::kDelete,
      [&](ServiceSession& service, SrvUserRecord& user) { return service.BlobStreamDestroy(user, headId); });
}

#include <memory>
#include <utility>

#include "server/blob/InDbBlob.h"
#include "server/exports/Serve.h"
#include "server/services/ServiceSession.h"
#include "utils/container/Bytes.h"

using namespace keldb;

namespace {

SrvResult ServeBlob(SrvSlot slot, Call call, int32_t db, FunctionRef<ResultCode(InDbBlob&)> work) {
  return Serve(slot, call.On(db), [&](SrvSession& session) {
    InDbBlob* blobs = session.user().FindOpenBlob(db);
    return blobs != nullptr && blobs->HasBlobLayout() ? work(*blobs) : kDatabaseClosed;
  });
}

SrvResult ServeFileBlob(SrvSlot slot, Call call, FunctionRef<ResultCode(ServiceSession&, SrvUserRecord&)> work) {
  return Serve(slot, call.WithService(), [&](SrvSession& session) { return work(session.service(), session.user()); });
}

}  // namespace

SrvResult SrvOpenBlob(SrvSlot slot, int32_t db, const char* name) {
  return Serve(slot, Call(Op::kOpenBlob).About(db).Text(name).Needs(name), [&](SrvSession& session) {
    if (!session.MayOpenDatabases()) return kDatabaseClosed;
    auto blobs = std::make_unique<InDbBlob>(session.engine(), db, name);
    const ResultCode result = blobs->openResult();
    if (result == kOk) session.user().blobs.push_back(std::move(blobs));
    return result;
  });
}

SrvResult SrvNewBlobEx(SrvSlot slot, int32_t db, int32_t* blobId, uint32_t size, const void* data) {
  return ServeBlob(slot, Call(Op::kNewBlob).Needs(blobId).NeedsBytes(data, size), db,
                   [&](InDbBlob& blobs) { return blobs.Save(*blobId, AsBytes(data, size)); });
}

SrvResult SrvFindBlobEx(SrvSlot slot, int32_t db, int32_t blobId, uint32_t* size, void** data) {
  return ServeBlob(slot, Call(Op::kFindBlob).Needs(size, data), db, [&](InDbBlob& blobs) {
    MallocBuffer content;
    const ResultCode result = blobs.Read(blobId, content);
    return result != kOk ? result : HandOver(std::move(content), data, size);
  });
}

SrvResult SrvDelBlobEx(SrvSlot slot, int32_t db, int32_t blobId) {
  return ServeBlob(slot, Call(Op::kDelBlob), db, [&](InDbBlob& blobs) { return blobs.Delete(blobId); });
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
  const Call call = Call(Op::kFindData).Needs(sizeOut, data).Guarded();
  return ServeFileBlob(slot, call, [&](ServiceSession& service, SrvUserRecord& user) {
    *sizeOut = size;
    MallocBuffer content;
    const ResultCode result = service.FindFileData(user, {kind, static_cast<int8_t>(mode)}, offset, size, content);
    if (result != kDataFileUnavailable) *data = content.Release();
    return result;
  });
}

SrvResult SrvWriteData(SrvSlot slot, uint32_t size, void** data, uint32_t* offset, uint32_t kind, uint32_t mode) {
  const DataFileId file{kind, static_cast<int8_t>(mode)};
  Call call = Call(Op::kWriteData).About(static_cast<int32_t>(kind), file.mode).Needs(data, offset).Guarded();
  if (data != nullptr) call.NeedsBytes(*data, size);
  return ServeFileBlob(slot, call, [&](ServiceSession& service, SrvUserRecord& user) {
    return service.WriteFileData(user, file, AsImage(*data, size), *offset);
  });
}

SrvResult SrvCreateBlobStream(SrvSlot slot, int32_t fileId, int32_t* headId) {
  return ServeFileBlob(
      slot, Call(Op::kCreateBlobStream).About(-1, -1, fileId).Needs(headId),
      [&](ServiceSession& service, SrvUserRecord& user) { return service.BlobStreamCreate(user, fileId, *headId); });
}

SrvResult SrvWriteBlobStream(SrvSlot slot, int32_t headId, uint32_t size, const void* data) {
  return ServeFileBlob(slot, Call(Op::kWriteBlobStream).NeedsBytes(data, size),
                       [&](ServiceSession& service, SrvUserRecord& user) {
                         return service.BlobStreamWrite(user, headId, AsBytes(data, size));
                       });
}

SrvResult SrvReadBlobStream(SrvSlot slot, int32_t headId, uint32_t* size, void** data) {
  const Call call = Call(Op::kReadBlobStream).Needs(size, data);
  return ServeFileBlob(slot, call, [&](ServiceSession& service, SrvUserRecord& user) {
    MallocBuffer segment;
    const ResultCode result = service.BlobStreamRead(user, headId, segment);
    return result != kOk ? result : HandOver(std::move(segment), data, size);
  });
}

SrvResult SrvCloseBlobStream(SrvSlot slot, int32_t headId, uint32_t save) {
  return ServeFileBlob(slot, Call(Op::kCloseBlobStream), [&](ServiceSession& service, SrvUserRecord& user) {
    return service.BlobStreamClose(user, headId, save != 0);
  });
}

SrvResult SrvDestroyBlobStream(SrvSlot slot, int32_t headId) {
  return ServeFileBlob(slot, Call(Op::kDestroyBlobStream), [&](ServiceSession& service, SrvUserRecord& user) {
    return service.BlobStreamDestroy(user, headId);
  });
}

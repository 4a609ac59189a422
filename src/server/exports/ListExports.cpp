#include <utility>

#include "server/exports/Serve.h"
#include "server/task/DavTask.h"
#include "utils/container/Bytes.h"

using namespace keldb;

namespace {

using Select = ResultCode (DavTask::*)(int32_t, int32_t, int32_t, DavTask::ConstImage, MallocBuffer&);

// `call` says which table and field are searched.
SrvResult ServeList(SrvSlot slot, Call call, void** result, uint32_t* size,
                    FunctionRef<ResultCode(DavTask&, MallocBuffer&)> select) {
  return Serve(slot, call.Needs(result, size).Guarded(), [&](SrvSession& session) {
    if (call.field != -1 && !session.MayCompare(call.db, call.field)) return kAccessDenied;
    MallocBuffer records;
    const ResultCode found = select(session.engine(), records);
    return found != kOk ? found : session.HandOut(call.db, call.recType, records, result, size);
  });
}

SrvResult ServeBounded(SrvSlot slot, Call call, Select select, uint32_t* size, void** search, void** result) {
  return ServeList(slot, call.NeedsImage(search), result, size, [&](DavTask& engine, MallocBuffer& records) {
    return (engine.*select)(call.db, call.recType, call.field, AsBytes(*search, std::exchange(*size, 0)), records);
  });
}

}  // namespace

SrvResult SrvFindList(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                      int32_t field) {
  return ServeList(slot, Call(Op::kFindList).NeedsImage(search).On(db, recType, field), result, size,
                   [&](DavTask& engine, MallocBuffer& records) {
                     return engine.FindList(db, recType, field, AsBytes(*search, *size), records);
                   });
}

SrvResult SrvFindListOr(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                        int32_t field) {
  return SrvFindList(slot, size, search, result, db, recType, field);
}

SrvResult SrvFind(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                  int32_t field) {
  return SrvFindList(slot, size, search, result, db, recType, field);
}

SrvResult SrvFindGreater(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                         int32_t field) {
  return ServeBounded(slot, Call(Op::kFindGreater).On(db, recType, field), &DavTask::FindGreater, size, search, result);
}

SrvResult SrvFindLess(SrvSlot slot, uint32_t* size, void** search, void** result, int32_t db, int32_t recType,
                      int32_t field) {
  return ServeBounded(slot, Call(Op::kFindLess).On(db, recType, field), &DavTask::FindLess, size, search, result);
}

SrvResult SrvFindBetween(SrvSlot slot, int32_t db, int32_t recType, const void* low, const void* high, void** result,
                         int32_t field, uint32_t* size) {
  return ServeList(slot, Call(Op::kFindBetween).Needs(low, high).On(db, recType, field), result, size,
                   [&](DavTask& engine, MallocBuffer& records) {
                     const uint32_t bytes = std::exchange(*size, 0);
                     return engine.FindBetween(db, recType, field, AsBytes(low, bytes), AsBytes(high, bytes), records);
                   });
}

SrvResult SrvGetAllRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t* size, void** result) {
  return ServeList(slot, Call(Op::kGetAllRec, "GetAllRec").On(db, recType), result, size,
                   [&](DavTask& engine, MallocBuffer& records) {
                     *size = 0;
                     return engine.GetAllRec(db, recType, records);
                   });
}

SrvResult SrvGetList(SrvSlot slot, int32_t db, int32_t recType, uint32_t* size, void** result) {
  return ServeList(slot, Call(Op::kGetList).On(db, recType), result, size,
                   [&](DavTask& engine, MallocBuffer& records) { return engine.GetList(db, recType, records); });
}

SrvResult SrvGetCount(SrvSlot slot, int32_t db, int32_t recType, uint32_t* count) {
  return Serve(slot, Call(Op::kGetCount).Needs(count).On(db, recType).Guarded(),
               [&](SrvSession& session) { return session.engine().GetCount(db, recType, *count); });
}

SrvResult SrvGetConditionedCount(SrvSlot slot, int32_t db, int32_t recType, uint32_t* count, uint32_t size,
                                 const void* low, const void* high, int32_t mode) {
  const Call call = Call(Op::kGetConditionedCount).Needs(count, low, high).On(db, recType).Guarded();
  return Serve(slot, call, [&](SrvSession& session) {
    return session.engine().GetConditionedCount(db, recType, AsBytes(low, size), AsBytes(high, size),
                                                DavTask::CountMode{mode}, *count);
  });
}

SrvResult SrvFreePtr(void* block) {
  MallocBuffer::Free(block);
  return kOk;
}

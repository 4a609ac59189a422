#include "server/exports/Serve.h"
#include "server/services/ServiceSession.h"
#include "server/task/DavTask.h"

using namespace keldb;

namespace {

SrvResult ServeChange(SrvSlot slot, Call call, int32_t db, int32_t recType, uint32_t size, void** record) {
  return Serve(slot, call.About(db, recType).NeedsImage(record),
               [&](SrvSession& session) { return session.ChangeRecord(call.op, db, recType, AsImage(*record, size)); });
}

}  // namespace

SrvResult SrvNewRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return ServeChange(slot, Call(Op::kNewRec), db, recType, size, record);
}

SrvResult SrvModRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return ServeChange(slot, Call(Op::kModRec), db, recType, size, record);
}

SrvResult SrvDelRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return ServeChange(slot, Call(Op::kDelRec), db, recType, size, record);
}

SrvResult SrvNew(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record, SrvWord, SrvWord) {
  return size != nullptr ? SrvNewRec(slot, db, recType, *size, record) : kBadPointer;
}

SrvResult SrvModify(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record, SrvWord, SrvWord) {
  return size != nullptr ? SrvModRec(slot, db, recType, *size, record) : kBadPointer;
}

SrvResult SrvDelete(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record, SrvWord, SrvWord) {
  return size != nullptr ? SrvDelRec(slot, db, recType, *size, record) : kBadPointer;
}

SrvResult SrvIncFld(SrvSlot slot, int32_t db, int32_t recType, int32_t field, uint32_t size, void** record) {
  return Serve(slot, Call(Op::kIncFld).NeedsImage(record).On(db, recType, field).Guarded(), [&](SrvSession& session) {
    const ResultCode result = session.engine().IncFld(db, recType, field, AsImage(*record, size));
    if (result == kOk) session.Screen(db, recType, AsImage(*record, size));
    return session.NoteChange(result, Op::kIncFld, db, recType, *record);
  });
}

SrvResult SrvIncSysFld(SrvSlot slot, int32_t db, int32_t recType, int32_t field, uint32_t* oldValue) {
  return Serve(slot, Call(Op::kIncSysFld).Needs(oldValue).On(db, recType, field).Guarded(), [&](SrvSession& session) {
    return session.NoteChange(session.engine().IncSysFld(db, recType, field, *oldValue), Op::kIncSysFld, db, recType);
  });
}

SrvResult SrvGetNextId(SrvSlot slot, const char* sequence, int32_t* value) {
  const Call call = Call(Op::kGetNextId).Text(sequence).Needs(sequence, value).Guarded().AnsweringExceptions();
  return ServeExclusively(slot, call, [&](SrvSession& session) {
    ServiceSession* service = session.user().Service();
    if (service == nullptr) return kNotFound;
    *value = service->NextSequenceValue(sequence);
    return kOk;
  });
}

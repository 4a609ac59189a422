/*
 * Changes records, increments fields and draws sequence numbers for a client. Inserting, modifying
 * and deleting share ServeChange, where the Op in the call tells ChangeRecord what to do. The two
 * increments call the engine themselves and pass its result through NoteChange, whose answer the
 * client gets. SrvGetNextId alone also holds the server mutex.
 */
#include <span>
#include <vector>

#include "server/exports/Serve.h"
#include "server/services/ServiceSession.h"
#include "server/task/DavTask.h"

using namespace keldb;

namespace {

SrvResult ServeChange(SrvSlot slot, Call call, int32_t db, int32_t recType, uint32_t size, void** record) {
  // The lambda reads the operation from the local call by reference, which holds because Serve
  // finishes the work before it returns.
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
  // The size has to be read here to be passed by value, so a null pointer is answered before any
  // session is looked up. The two SrvWord parameters are ignored.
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
    // The right to update is no right to read: without SELECT the record is read into a copy, and the caller's image
    // stays as it was sent.
    const std::span<uint8_t> sent = AsImage(*record, size);
    const bool mayRead = session.MayRead(db, recType);
    std::vector<uint8_t> copy;
    if (!mayRead) copy.assign(sent.begin(), sent.end());
    // The span over the copy is made only after the copy is filled, since filling it may move its
    // memory. The engine gets the same bytes either way.
    const std::span<uint8_t> image = mayRead ? sent : std::span(copy);
    const ResultCode result = session.engine().IncFld(db, recType, field, image);
    // The copy needs no screening, as it ends with this call and never reaches the client.
    if (result == kOk && mayRead) session.Screen(db, recType, image);
    // NoteChange gets the result of a failed increment too, so it must not be skipped by an early
    // return.
    return session.NoteChange(result, Op::kIncFld, db, recType, image.data());
  });
}

SrvResult SrvIncSysFld(SrvSlot slot, int32_t db, int32_t recType, int32_t field, uint32_t* oldValue) {
  return Serve(slot, Call(Op::kIncSysFld).Needs(oldValue).On(db, recType, field).Guarded(), [&](SrvSession& session) {
    // The engine call is an argument, so the increment is done and *oldValue passed to it before
    // NoteChange runs.
    return session.NoteChange(session.engine().IncSysFld(db, recType, field, *oldValue), Op::kIncSysFld, db, recType);
  });
}

SrvResult SrvGetNextId(SrvSlot slot, const char* sequence, int32_t* value) {
  const Call call = Call(Op::kGetNextId).Text(sequence).Needs(sequence, value).Guarded().AnsweringExceptions();
  // The slot's lock alone would let clients on two slots draw from a sequence at the same time.
  // The server mutex is taken before the slot's lock, and code that needs both must keep that
  // order, or two threads could wait for each other.
  return ServeExclusively(slot, call, [&](SrvSession& session) {
    ServiceSession* service = session.user().Service();
    // Without a service *value stays unwritten.
    if (service == nullptr) return kNotFound;
    *value = service->NextSequenceValue(sequence);
    return kOk;
  });
}

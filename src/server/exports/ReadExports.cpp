/*
 * Positions a client in a table and returns the records it finds. The find calls work in an image
 * that the caller supplies, while the move calls let the engine fill a MallocBuffer that the
 * session then hands out. Pointers to DavTask methods let one helper serve a whole family, so an
 * export adds little more than its Op and the method. The Ex forms also hand out the related
 * records of the position reached.
 */
#include "server/exports/Serve.h"
#include "server/task/DavTask.h"

using namespace keldb;

namespace {

using Find = ResultCode (DavTask::*)(int32_t, int32_t, DavTask::Image);
using Move = ResultCode (DavTask::*)(int32_t, int32_t, uint32_t, MallocBuffer&);

// The image is the caller's own memory, so Screen must be done with it before the call returns.
// After a failed find the image is not screened, and the engine's code goes back as it is.
ResultCode FindInPlace(SrvSession& session, Find find, int32_t db, int32_t recType, DavTask::Image image) {
  const ResultCode result = (session.engine().*find)(db, recType, image);
  if (result == kOk) session.Screen(db, recType, image);
  return result;
}

SrvResult ServeFind(SrvSlot slot, Call call, Find find, int32_t db, int32_t recType, uint32_t size, void** record) {
  // *record is read inside the lambda, which puts it off until session.Run starts the work. Read
  // among the arguments, it would be dereferenced before Run had seen the call.
  return Serve(slot, call.NeedsImage(record).On(db, recType).Guarded(),
               [&](SrvSession& session) { return FindInPlace(session, find, db, recType, AsImage(*record, size)); });
}

// The engine writes to a local buffer, and only a successful move passes it to HandOut. After a
// failure nothing is written to record here.
SrvResult ServeMove(SrvSlot slot, Call call, Move move, int32_t db, int32_t recType, uint32_t size, void** record) {
  return Serve(slot, call.Needs(record).On(db, recType).Guarded(), [&](SrvSession& session) {
    MallocBuffer image;
    const ResultCode result = (session.engine().*move)(db, recType, size, image);
    return result != kOk ? result : session.HandOut(db, recType, image, record);
  });
}

SrvResult ServeMoveEx(SrvSlot slot, Call call, Move move, int32_t db, int32_t recType, const uint32_t* size,
                      void** record, uint32_t* relatedSize, void** related) {
  // The requirements are added to the local copy of the call. As size is a pointer in this family,
  // it is listed among them and read only once the work runs.
  call.Needs(size, record, relatedSize, related).On(db, recType).Guarded();
  return Serve(slot, call, [&](SrvSession& session) {
    MallocBuffer image;
    ResultCode result = (session.engine().*move)(db, recType, *size, image);
    // The related records go first, so if they cannot be handed out, record stays unwritten and
    // the caller gets that code. The move itself has been made by then.
    if (result == kOk) result = session.HandOutRelated(db, recType, relatedSize, related);
    return result != kOk ? result : session.HandOut(db, recType, image, record);
  });
}

}  // namespace

SrvResult SrvDefineKey(SrvSlot slot, int32_t db, int32_t recType, int32_t field) {
  return Serve(slot, Call(Op::kDefineKey).On(db, recType, field),
               [&](SrvSession& session) { return session.engine().DefineKey(db, recType, field); });
}

SrvResult SrvGetRecSize(SrvSlot slot, int32_t db, int32_t recType, uint32_t* size) {
  return Serve(slot, Call(Op::kGetRecSize).Needs(size).On(db, recType),
               [&](SrvSession& session) { return session.engine().GetRecSize(db, recType, *size); });
}

// Here record leads to an image that the caller already holds, and size tells how long it is.
SrvResult SrvFindRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return ServeFind(slot, Call(Op::kFindRec), &DavTask::FindRec, db, recType, size, record);
}

SrvResult SrvFindRecNext(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return ServeFind(slot, Call(Op::kFindRecNext), &DavTask::FindRecNext, db, recType, size, record);
}

SrvResult SrvFindRecPrev(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return ServeFind(slot, Call(Op::kFindRecPrev), &DavTask::FindRecPrev, db, recType, size, record);
}

// Here record is where HandOut puts the result, unlike in SrvFindRec, where the same type brings
// an image in.
SrvResult SrvFirstRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return ServeMove(slot, Call(Op::kFirstRec), &DavTask::FirstRec, db, recType, size, record);
}

SrvResult SrvLastRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return ServeMove(slot, Call(Op::kLastRec), &DavTask::LastRec, db, recType, size, record);
}

SrvResult SrvNextRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return ServeMove(slot, Call(Op::kNextRec), &DavTask::NextRec, db, recType, size, record);
}

SrvResult SrvPrevRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return ServeMove(slot, Call(Op::kPrevRec), &DavTask::PrevRec, db, recType, size, record);
}

// Reading the current record has the signature of a move, so it takes the same path through the
// local buffer and HandOut.
SrvResult SrvReadCurrentRec(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void** record) {
  return ServeMove(slot, Call(Op::kReadCurrentRec), &DavTask::ReadCurrentRec, db, recType, size, record);
}

SrvResult SrvFindByKey(SrvSlot slot, int32_t db, int32_t recType, SrvWord, const void* keyValue, uint32_t size,
                       void** record) {
  // FindByKey takes a key value as well, so it does not fit the Move type, and the steps of
  // ServeMove are repeated here. The unnamed SrvWord parameter has no effect.
  return Serve(slot, Call(Op::kFindByKey).Needs(keyValue, record).On(db, recType).Guarded(), [&](SrvSession& session) {
    MallocBuffer image;
    const ResultCode result = session.engine().FindByKey(db, recType, keyValue, size, image);
    return result != kOk ? result : session.HandOut(db, recType, image, record);
  });
}

// Only the engine's code comes back. With no image there is nothing to screen or hand out.
SrvResult SrvStepToRelative(SrvSlot slot, int32_t db, int32_t recType, int32_t steps) {
  return Serve(slot, Call(Op::kStepToRelative).On(db, recType).Guarded(),
               [&](SrvSession& session) { return session.engine().StepToRelative(db, recType, steps); });
}

// Unlike in SrvFindRec, record is the image itself and not a pointer to its pointer.
SrvResult SrvFindRecEx(SrvSlot slot, int32_t db, int32_t recType, uint32_t size, void* record, uint32_t* relatedSize,
                       void** related) {
  const Call call = Call(Op::kFindRecEx).Needs(record, relatedSize, related).On(db, recType).Guarded();
  return Serve(slot, call, [&](SrvSession& session) {
    const ResultCode result = FindInPlace(session, &DavTask::FindRec, db, recType, AsImage(record, size));
    // When this step fails, the caller's image has already been through the find and Screen, so a
    // failure code does not mean that it is unchanged. ServeMoveEx hands out in the opposite
    // order.
    return result != kOk ? result : session.HandOutRelated(db, recType, relatedSize, related);
  });
}

// The Ex forms use the same DavTask methods as the plain moves but carry an Op of their own. The
// size is only read, never written back.
SrvResult SrvFirstRecEx(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record,
                        uint32_t* relatedSize, void** related) {
  return ServeMoveEx(slot, Call(Op::kFirstRecEx), &DavTask::FirstRec, db, recType, size, record, relatedSize, related);
}

SrvResult SrvLastRecEx(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record,
                       uint32_t* relatedSize, void** related) {
  return ServeMoveEx(slot, Call(Op::kLastRecEx), &DavTask::LastRec, db, recType, size, record, relatedSize, related);
}

SrvResult SrvNextRecEx(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record,
                       uint32_t* relatedSize, void** related) {
  return ServeMoveEx(slot, Call(Op::kNextRecEx), &DavTask::NextRec, db, recType, size, record, relatedSize, related);
}

SrvResult SrvPrevRecEx(SrvSlot slot, int32_t db, int32_t recType, const uint32_t* size, void** record,
                       uint32_t* relatedSize, void** related) {
  return ServeMoveEx(slot, Call(Op::kPrevRecEx), &DavTask::PrevRec, db, recType, size, record, relatedSize, related);
}

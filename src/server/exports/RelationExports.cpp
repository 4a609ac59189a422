/*
 * Manages relation groups and the parent and child relations in them. The group calls go straight
 * to the engine, while SrvAddParent and SrvAddChild share ServeRelation, which checks the rights
 * to both sides before the engine sees the relation.
 */
#include "server/exports/Serve.h"
#include "server/task/DavTask.h"

using namespace keldb;

namespace {

using Relate = ResultCode (DavTask::*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

SrvResult ServeRelation(SrvSlot slot, Call call, Relate relate, int32_t relatedDb, int32_t relatedType,
                        int32_t relatedField, int32_t db, int32_t recType, int32_t ownField) {
  return Serve(slot, call.On(relatedDb, relatedType, ownField), [&](SrvSession& session) {
    // On names only the related database, so the other one is checked here. This comes before the
    // rights, so that a database that fails the check is answered with its own code and not with
    // kAccessDenied.
    if (const ResultCode open = session.CheckDb(db); open != kOk) return open;
    // All three rights are needed: reading the related table and comparing each of the two fields.
    // A user who may read the table but not compare ownField is refused, and the engine is not
    // called.
    if (!session.MayRead(relatedDb, relatedType) || !session.MayCompare(relatedDb, relatedField) ||
        !session.MayCompare(db, ownField)) {
      return kAccessDenied;
    }
    return (session.engine().*relate)(relatedDb, relatedType, relatedField, db, recType, ownField);
  });
}

}  // namespace

SrvResult SrvNewRelationGroup(SrvSlot slot, int32_t db, int32_t recType) {
  return Serve(slot, Call(Op::kNewRelationGroup).On(db, recType),
               [&](SrvSession& session) { return session.engine().NewRelationGroup(db, recType); });
}

// The engine's answer shares the return value with the codes of Serve, such as kNoSuchUser.
uint32_t SrvAddRelationGroup(SrvSlot slot, int32_t db, int32_t recType) {
  return Serve(slot, Call(Op::kAddRelationGroup).On(db, recType),
               [&](SrvSession& session) { return session.engine().AddRelationGroup(db, recType); });
}

// The related side comes first in the parameters, then the own side. The last SrvWord is ignored.
SrvResult SrvAddParent(SrvSlot slot, int32_t relatedDb, int32_t relatedType, int32_t relatedField, int32_t db,
                       int32_t recType, int32_t ownField, SrvWord) {
  return ServeRelation(slot, Call(Op::kAddParent), &DavTask::AddParent, relatedDb, relatedType, relatedField, db,
                       recType, ownField);
}

SrvResult SrvAddChild(SrvSlot slot, int32_t relatedDb, int32_t relatedType, int32_t relatedField, int32_t db,
                      int32_t recType, int32_t ownField, SrvWord) {
  return ServeRelation(slot, Call(Op::kAddChild), &DavTask::AddChild, relatedDb, relatedType, relatedField, db, recType,
                       ownField);
}

SrvResult SrvSetRelationGroup(SrvSlot slot, int32_t db, int32_t recType, uint32_t group) {
  return Serve(slot, Call(Op::kSetRelationGroup).On(db, recType, static_cast<int32_t>(group)),
               [&](SrvSession& session) {
                 // The engine takes a group of 16 bits, so only the low half counts: 65538 arrives
                 // as 2.
                 return session.engine().SetRelationGroup(db, recType, static_cast<uint16_t>(group));
               });
}

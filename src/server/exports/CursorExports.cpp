#include "server/exports/Serve.h"
#include "server/session/SrvCursorEntry.h"
#include "server/task/SlotBounds.h"

using namespace keldb;

namespace {

template <class Entry>
ResultCode Register(ResultCode created, const Entry& entry, KeMap<uint32_t, Entry>& registry, int32_t* id) {
  if (created != kOk) return created;
  if (registry.size() >= kMaxKeptObjects) return kOutOfMemory;
  if (!registry.emplace(entry.GetId(), entry).second) return kDuplicateKey;
  *id = static_cast<int32_t>(entry.GetId());
  return kOk;
}

}  // namespace

SrvResult SrvCursorCreate(SrvSlot slot, int32_t db, int32_t recType, int32_t keyField, int32_t* id) {
  return Serve(slot, Call(Op::kCursorCreate).Needs(id).AnsweringExceptions(), [&](SrvSession& session) {
    SrvCursorEntry cursor;
    const ResultCode result = cursor.Create(session.engine(), db, recType, keyField);
    if (result == kOk && !session.MayRead(db, recType)) return kAccessDenied;
    return Register(result, cursor, session.user().cursors, id);
  });
}

SrvResult SrvCursorDrop(SrvSlot slot, int32_t id) {
  return Serve(slot, Call(Op::kCursorDrop),
               [&](SrvSession& session) { return session.user().cursors.erase(id) != 0 ? kOk : kNotFound; });
}

SrvResult SrvCursorOperation(SrvSlot slot, int32_t id, uint32_t op, uint32_t size, void** record) {
  return Serve(slot, Call(Op::kCursorOperation).Needs(record).AnsweringExceptions(), [&](SrvSession& session) {
    SrvCursorEntry& cursor = session.user().cursors.Get(id);
    if (const ResultCode open = session.CheckDb(cursor.db()); open != kOk) return open;
    if (!session.MayRead(cursor.db(), cursor.recType())) return kAccessDenied;
    MallocBuffer image;
    const ResultCode result = cursor.Operate(static_cast<SrvCursorEntry::Move>(op), size, image);
    return result != kOk ? result : session.HandOut(cursor.db(), cursor.recType(), image, record);
  });
}

SrvResult SrvBookmarkCreate(SrvSlot slot, int32_t db, int32_t recType, int32_t* id) {
  return Serve(slot, Call(Op::kBookmarkCreate).Needs(id).AnsweringExceptions(), [&](SrvSession& session) {
    SrvBookmarkEntry bookmark;
    return Register(bookmark.Create(session.engine(), db, recType), bookmark, session.user().bookmarks, id);
  });
}

SrvResult SrvBookmarkDrop(SrvSlot slot, int32_t id) {
  return Serve(slot, Call(Op::kBookmarkDrop),
               [&](SrvSession& session) { return session.user().bookmarks.erase(id) != 0 ? kOk : kNotFound; });
}

SrvResult SrvBookmarkOperation(SrvSlot slot, int32_t id, uint32_t op) {
  return Serve(slot, Call(Op::kBookmarkOperation).AnsweringExceptions(), [&](SrvSession& session) {
    return session.user().bookmarks.Get(id).Operate(SrvBookmarkEntry::Operation{op});
  });
}

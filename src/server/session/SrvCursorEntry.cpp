#include "server/session/SrvCursorEntry.h"

#include <atomic>

#include "server/task/DavTask.h"

namespace keldb {
namespace {

constinit std::atomic<uint32_t> nextId = 1;

}  // namespace

ResultCode SrvBookmarkEntry::Create(DavTask& engine, int32_t db, int32_t recType) {
  id_ = nextId++;
  engine_ = &engine;
  db_ = db;
  recType_ = recType;
  savedAddress_ = 0;
  const ResultCode open = engine.CheckOpen(db);
  return open != kOk ? open : Operate(Operation::kSave);
}

ResultCode SrvBookmarkEntry::Operate(Operation operation) {
  switch (operation) {
    case Operation::kGoTo:
      return engine_->SetCurrentAddr(db_, recType_, savedAddress_);
    case Operation::kSave:
      return engine_->GetCurrentAddr(db_, recType_, savedAddress_);
  }
  return kBadMoveDirection;
}

ResultCode SrvCursorEntry::Create(DavTask& engine, int32_t db, int32_t recType, int32_t keyField) {
  keyField_ = keyField;
  return SrvBookmarkEntry::Create(engine, db, recType);
}

ResultCode SrvCursorEntry::Operate(Move move, uint32_t size, MallocBuffer& record) {
  ResultCode result = engine()->DefineKey(db(), recType(), keyField_);
  if (result == kOk && (move == Move::kPrev || move == Move::kNext)) {
    result = hasPosition() ? SrvBookmarkEntry::Operate(Operation::kGoTo) : kCurrentRecordMissing;
  }
  if (result == kOk) result = Step(move, size, record);
  return result == kOk ? SrvBookmarkEntry::Operate(Operation::kSave) : result;
}

ResultCode SrvCursorEntry::Step(Move move, uint32_t size, MallocBuffer& record) {
  switch (move) {
    case Move::kFirst:
      return engine()->FirstRec(db(), recType(), size, record);
    case Move::kPrev:
      return engine()->PrevRec(db(), recType(), size, record);
    case Move::kNext:
      return engine()->NextRec(db(), recType(), size, record);
    case Move::kLast:
      return engine()->LastRec(db(), recType(), size, record);
    case Move::kCurrent:
      return engine()->ReadCurrentRec(db(), recType(), size, record);
    case Move::kBeforeFirst:
      break;
  }
  return kBadMoveDirection;
}

}  // namespace keldb

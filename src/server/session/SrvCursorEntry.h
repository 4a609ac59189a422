#pragma once

#include <cstdint>

#include "keldb/keldb.h"
#include "tablelib/TableTypes.h"
#include "utils/error/ResultCode.h"

namespace keldb {

class DavTask;
class MallocBuffer;

// A position in one record type that the server keeps for a slot. It belongs to that slot's calls.
class SrvBookmarkEntry {
 public:
  enum class Operation : uint32_t { kGoTo = KELDB_BOOKMARK_GO_TO, kSave = KELDB_BOOKMARK_SAVE };

  // Takes an id that no other bookmark or cursor of this process gets, and saves the record type's current position.
  ResultCode Create(DavTask& engine, int32_t db, int32_t recType);

  // kBadMoveDirection for an unknown operation.
  ResultCode Operate(Operation operation);

  uint32_t GetId() const { return id_; }
  int32_t db() const { return db_; }
  int32_t recType() const { return recType_; }

 protected:
  DavTask* engine() const { return engine_; }
  bool hasPosition() const { return savedAddress_ != 0; }

 private:
  DavTask* engine_ = nullptr;
  int32_t db_ = -1;
  int32_t recType_ = -1;
  uint32_t savedAddress_ = 0;
  uint32_t id_ = 0;
};

// A bookmark that moves in the order of one key, wherever the slot's other calls have left the record type.
class SrvCursorEntry : public SrvBookmarkEntry {
 public:
  // The server's steps are those of the table library's moves, without a list's kBeforeFirst.
  using Move = ::keldb::Step;

  ResultCode Create(DavTask& engine, int32_t db, int32_t recType, int32_t keyField);

  // Moves and reads the record. A failed move leaves the cursor where it was; a step from no position is
  // kCurrentRecordMissing.
  ResultCode Operate(Move move, uint32_t size, MallocBuffer& record);

 private:
  ResultCode Step(Move move, uint32_t size, MallocBuffer& record);

  int32_t keyField_ = -1;
};

}  // namespace keldb

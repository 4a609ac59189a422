#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/AbortedStamps.h"
#include "engine/Changes.h"
#include "engine/LockTable.h"
#include "engine/Table.h"
#include "engine/TablespaceLease.h"

namespace keldb::engine {

// One tablespace as one task has it open: the current record, the locks, and a Table for each record type that the
// task has touched. The operations are those of Task, which describes them and sees to the rules of transactions.
class Workspace final : public Changes {
 public:
  Workspace(TablespaceId id, OpenMode mode, const std::string& characterTableDirectory, AbortedStamps& abortedStamps,
            std::function<void(const std::exception&)> onCloseFailure);

  TablespaceLease& lease() { return lease_; }
  Tablespace& tablespace() const { return lease_.tablespace(); }
  const Layout& layout() const { return tablespace().layout(); }
  LockTable::Holder& locks() { return locks_; }

  Status StepRecord(int32_t type, Move move);
  Status StepKey(int32_t field, Move move);
  Status FindKey(int32_t field, const void* value);
  Status SetCurrent(int32_t type, Address address);
  Status SyncKeys();

  Status CountRecords(int32_t type, uint32_t* count);
  Status Locate(Address address, int32_t* type, int16_t* file);
  Status ReadAt(int32_t type, Address address, void* image);

  Status GetAddress(Address* address) const;
  Status GetRecordType(int32_t* type) const;
  Status Read(int32_t type, void* image);
  Status ReadField(int32_t field, void* value);
  Status GetStamp(Stamp* stamp);
  Status CheckStamp(Stamp stamp);

  Status Insert(int32_t type, const void* image);
  Status Rewrite(int32_t type, const void* image);
  Status WriteField(int32_t field, const void* value);
  Status Delete(int32_t type);

  bool isWritten() const { return !written_.empty(); }
  void WriteTo(ChangeSink& sink) const override;
  // Both drop the pending writes.
  void NoteCommit();
  void NoteAbort();

  // Forgets every position and all that was read, as the administrative calls require.
  void Reset();
  void AddSizes(Statistics& statistics);

 private:
  Store::Reader& reader();
  // Null when there is no such type.
  Table* FindTable(int32_t type);
  const FieldEntry* FindDataField(int32_t field) const;
  // Makes the table's record current if the move succeeded.
  Status Moved(Table& table, Status status);
  // kOk when there is a current record, up to date, and of the type if one is given.
  Status RequireCurrent(std::optional<int32_t> type = std::nullopt);
  void MarkWritten(Table& table);
  void DropPending();

  TablespaceLease lease_;
  LockTable::Holder locks_;
  AbortedStamps& abortedStamps_;
  std::optional<Store::Reader> reader_;
  std::vector<std::unique_ptr<Table>> tables_;  // By index in the dictionary.
  std::vector<Table*> written_;
  Table* current_ = nullptr;
};

}  // namespace keldb::engine

/*
 * Carries out a task's record operations on one tablespace, turning type and field numbers into
 * Tables that are created on first use over one shared reader. A successful move or insertion
 * makes its table the current one, and Read(), Rewrite() and Delete() act on that table's record
 * after refreshing it. Changes stay pending in the tables listed in written_. WriteTo() passes
 * them to a sink and has to run before NoteCommit(), which drops them just as NoteAbort() does.
 */
#include "engine/Workspace.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace keldb::engine {

// The lease has to be initialized first, since the locks and the number of record types come from
// its tablespace. tables_ starts with one null slot for each type.
Workspace::Workspace(TablespaceId id, OpenMode mode, const std::string& characterTableDirectory,
                     AbortedStamps& abortedStamps, std::function<void(const std::exception&)> onCloseFailure)
    : lease_(std::move(id), mode, characterTableDirectory, std::move(onCloseFailure)),
      locks_(tablespace().locks()),
      abortedStamps_(abortedStamps),
      tables_(layout().records().size()) {}

Store::Reader& Workspace::reader() { return reader_ ? *reader_ : reader_.emplace(tablespace().store()); }

Table* Workspace::FindTable(int32_t type) {
  const RecordLayout* record = layout().FindRecord(type);
  if (record == nullptr) return nullptr;
  std::unique_ptr<Table>& table = tables_[record->tree];
  if (!table) table = std::make_unique<Table>(reader(), *record);
  return table.get();
}

const FieldEntry* Workspace::FindDataField(int32_t field) const {
  const DbStruct& dictionary = layout().dictionary();
  // Compound keys are refused here, so ReadField() and WriteField() answer kBadField for them.
  if (!dictionary.HasField(RecordTypeOfField(field), field) || dictionary.IsCompoundKey(field)) return nullptr;
  return &dictionary.GetFieldEntry(field);
}

Status Workspace::Moved(Table& table, Status status) {
  // A failed move leaves current_ alone: a search that finds nothing in one type keeps another
  // type's record current.
  if (status == Status::kOk) current_ = &table;
  return status;
}

Status Workspace::RequireCurrent(std::optional<int32_t> type) {
  if (current_ == nullptr) return Status::kNoCurrentRecord;
  if (type && *type != current_->layout().type) return Status::kWrongRecordType;
  // current_ stays set when the answer is kDeleted, so StepRecord() can still go on from that
  // record's place.
  return current_->Refresh() ? Status::kOk : Status::kDeleted;
}

Status Workspace::StepRecord(int32_t type, Move move) {
  Table* table = FindTable(type);
  if (table == nullptr) return Status::kBadRecordType;
  // Other moves need no starting point and skip this. Delete() leaves current_ null, so a kNext
  // after it comes through here, and goes on because Refresh() fails for the deleted record.
  if ((move == Move::kNext || move == Move::kPrev) && table != current_) {
    // Only the place of a deleted record outlasts a visit to another type, since there is no going back to it.
    if (table->address() == 0 || table->Refresh()) {
      return current_ == nullptr ? Status::kNoCurrentRecord : Status::kWrongRecordType;
    }
  }
  return Moved(*table, table->Step(move));
}

Status Workspace::StepKey(int32_t field, Move move) {
  Table* table = FindTable(RecordTypeOfField(field));
  Table::Key* key = table != nullptr ? table->FindKey(field) : nullptr;
  return key == nullptr ? Status::kBadField : Moved(*table, table->Step(*key, move));
}

Status Workspace::FindKey(int32_t field, const void* value) {
  Table* table = FindTable(RecordTypeOfField(field));
  Table::Key* key = table != nullptr ? table->FindKey(field) : nullptr;
  return key == nullptr ? Status::kBadField : Moved(*table, table->Find(*key, value));
}

Status Workspace::SetCurrent(int32_t type, Address address) {
  Table* table = FindTable(type);
  return table == nullptr ? Status::kBadRecordType : Moved(*table, table->GoTo(address));
}

Status Workspace::SyncKeys() {
  const Status status = RequireCurrent();
  if (status == Status::kOk) current_->SyncKeys();
  return status;
}

Status Workspace::CountRecords(int32_t type, uint32_t* count) {
  Table* table = FindTable(type);
  if (table == nullptr) return Status::kBadRecordType;
  *count = static_cast<uint32_t>(table->Count());
  return Status::kOk;
}

Status Workspace::Locate(Address address, int32_t* type, int16_t* file) {
  const auto holds = [&](const RecordLayout& record) {
    if (FindTable(record.type)->Peek(address).empty()) return false;
    *type = record.type;
    *file = record.entry.file;
    return true;
  };
  // An address names one record in the whole tablespace, so the order of trying affects only the
  // cost. `holds` fills the outputs on a match alone; after kNotFound they are unchanged.
  const bool found =
      (current_ != nullptr && holds(current_->layout())) || std::ranges::any_of(layout().records(), holds);
  return found ? Status::kOk : Status::kNotFound;
}

Status Workspace::ReadAt(int32_t type, Address address, void* image) {
  Table* table = FindTable(type);
  if (table == nullptr) return Status::kBadRecordType;
  const std::string_view record = table->Peek(address);
  if (record.empty()) return Status::kNotFound;
  // The caller's buffer must have room for the type's whole image. current_ is not moved by this
  // read.
  std::memcpy(image, ImageOf(record), table->layout().entry.imageSize());
  return Status::kOk;
}

Status Workspace::GetAddress(Address* address) const {
  // Without a Refresh() here, a current record that has been deleted meanwhile still gives its
  // address.
  if (current_ == nullptr) return Status::kNoCurrentRecord;
  *address = current_->address();
  return Status::kOk;
}

Status Workspace::GetRecordType(int32_t* type) const {
  if (current_ == nullptr) return Status::kNoCurrentRecord;
  *type = current_->layout().type;
  return Status::kOk;
}

Status Workspace::Read(int32_t type, void* image) {
  const Status status = RequireCurrent(type);
  if (status == Status::kOk) std::memcpy(image, current_->image(), current_->layout().entry.imageSize());
  return status;
}

Status Workspace::ReadField(int32_t field, void* value) {
  const FieldEntry* entry = FindDataField(field);
  if (entry == nullptr) return Status::kBadField;
  const Status status = RequireCurrent(RecordTypeOfField(field));
  if (status != Status::kOk) return status;
  std::memcpy(value, current_->image() + entry->imageOffset(current_->layout().entry), entry->length);
  return Status::kOk;
}

Status Workspace::GetStamp(Stamp* stamp) {
  const Status status = RequireCurrent();
  if (status == Status::kOk) *stamp = current_->stamp();
  return status;
}

Status Workspace::CheckStamp(Stamp stamp) {
  const Status status = RequireCurrent();
  if (status != Status::kOk) return status;
  // The caller may hold a stamp from a rewrite that was undone. If stamp 7 became 9 and the
  // transaction aborted, the record carries 7 again while the caller still has 9, so the stamp
  // goes through abortedStamps_ before it is compared.
  return abortedStamps_.Resolve(stamp) == current_->stamp() ? Status::kOk : Status::kChanged;
}

void Workspace::MarkWritten(Table& table) {
  // Each table is listed once, or WriteTo() would send its changes twice.
  if (std::ranges::find(written_, &table) == written_.end()) written_.push_back(&table);
}

Status Workspace::Insert(int32_t type, const void* image) {
  Table* table = FindTable(type);
  if (table == nullptr) return Status::kBadRecordType;
  // The address and the stamp are drawn inside the callback, so an insertion turned down before it
  // is called uses up neither and leaves the table unmarked.
  return Moved(*table, table->Insert(image, [&] {
    MarkWritten(*table);
    const Address address = tablespace().NewAddress();
    return Table::NewPlace{address, tablespace().NewStamp()};
  }));
}

Status Workspace::Rewrite(int32_t type, const void* image) {
  if (const Status status = RequireCurrent(type); status != Status::kOk) return status;
  // Marked before the change is made, so that DropPending() reaches the table however the rewrite
  // ends.
  MarkWritten(*current_);
  // Copied now, because after a successful rewrite current_->stamp() is the new stamp.
  const Stamp before = current_->stamp();
  const Status status = current_->Rewrite(tablespace().NewStamp(), image);
  // Nobody remembers the stamps of the other types, so those cost no memory.
  if (status == Status::kOk && current_->layout().entry.isStamped())
    abortedStamps_.NoteRewrite(before, current_->stamp());
  return status;
}

Status Workspace::WriteField(int32_t field, const void* value) {
  const FieldEntry* entry = FindDataField(field);
  if (entry == nullptr) return Status::kBadField;
  const int32_t type = RecordTypeOfField(field);
  if (const Status status = RequireCurrent(type); status != Status::kOk) return status;
  const RecordEntry& record = current_->layout().entry;
  // The field is patched in a copy of the whole image, which then takes the same path as a full
  // rewrite, new stamp included. The RequireCurrent() above has to come first, as it refreshes the
  // image copied here.
  std::string image(current_->image(), record.imageSize());
  std::memcpy(image.data() + entry->imageOffset(record), value, entry->length);
  return Rewrite(type, image.data());
}

Status Workspace::Delete(int32_t type) {
  if (const Status status = RequireCurrent(type); status != Status::kOk) return status;
  MarkWritten(*current_);
  // current_ is cleared before the deletion runs, so the next operation that needs a current
  // record answers kNoCurrentRecord.
  std::exchange(current_, nullptr)->Delete();
  return Status::kOk;
}

void Workspace::WriteTo(ChangeSink& sink) const {
  for (const Table* table : written_) table->WriteTo(sink);
}

void Workspace::NoteCommit() {
  abortedStamps_.NoteCommit();
  DropPending();
}

void Workspace::NoteAbort() {
  abortedStamps_.NoteAbort();
  DropPending();
}

void Workspace::DropPending() {
  for (Table* table : written_) table->DropPending();
  written_.clear();
}

// Expects nothing to be pending, since written_ points to the tables destroyed here. They go
// before the reader they were built on, and their slots stay, so that FindTable() can fill them
// again.
void Workspace::Reset() {
  current_ = nullptr;
  std::ranges::fill(tables_, nullptr);
  reader_.reset();
}

void Workspace::AddSizes(Statistics& statistics) {
  // A tablespace that is not healthy, or has no record types, adds nothing, not even its bytes.
  // The sums are added to what `statistics` already holds, so several workspaces can share one.
  if (tablespace().health() != Status::kOk || tables_.empty()) return;
  const Store::Snapshot snapshot(reader());
  for (const RecordLayout& record : layout().records()) statistics.storedRecords += snapshot.Count(record.tree);
  statistics.storedBytes += tablespace().store().BytesUsed();
}

}  // namespace keldb::engine

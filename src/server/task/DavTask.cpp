// The engine task, its database slots, and the checks with which every operation starts.
#include "server/task/DavTask.h"

#include <cstring>
#include <utility>

#include "dictionary/KelCountryTable.h"
#include "engine/Task.h"
#include "keldb/keldb.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "server/task/DavDbSlot.h"
#include "server/task/OpenBarrier.h"
#include "server/task/RecordCursor.h"
#include "tablelib/DbDescMap.h"
#include "utils/container/Bytes.h"
#include "utils/error/KelExcept.h"
#include "utils/file/DatabaseFiles.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

// The longest lock manager name that passes; a name of exactly 15 characters is still accepted.
constexpr size_t kMaxLockManagerName = 15;
// Limits the whole path, with directory and extension, so a long database directory leaves less
// room for the name.
constexpr size_t kMaxDictionaryPath = 250;
constexpr uint32_t kMaxWaitSeconds = KELDB_MAX_LOCK_WAIT;

// Keeps a database name inside the database directory, since OpenDb joins it to that path
// unchanged. The test for ".." looks at the whole name, so "a..b" is refused as well as "..".
bool IsPlainName(std::string_view name) {
  return !name.empty() && name.find_first_of("\\/:") == kNpos && name.find("..") == kNpos;
}

// What is wrong with the name, as a line for the log; empty when nothing is.
std::string LockManagerFault(std::string_view name) {
  if (name.empty()) return "Invalid lockmanager id (NULL or no size).\n";
  // The length is tested before the engine sees the name, so a name that is both too long and
  // badly spelt is logged for its size.
  if (name.size() > kMaxLockManagerName) {
    return FormatStr("Invalid lockmanager id (bad size: %i).\n", static_cast<int>(name.size()));
  }
  if (engine::Task::CheckLockManagerName(name) != engine::Status::kOk) {
    return FormatStr("Invalid lockmanager id (bad char: %s).\n", std::string(name).c_str());
  }
  return {};
}

// Takes null, so that the result of FindField can be passed in untested. The number is a 32-bit
// value, hence at least 4 bytes.
bool CanHoldId(const KeyDescriptor* field) {
  return field != nullptr && field->entry().hasValue() && field->entry().length >= int{sizeof(uint32_t)};
}

// Gives an entry what the ".dbo" file says about it. False when that names something the dictionary lacks.
bool InitFromDbo(DavDbSlot& slot, RecTypeListEntry& entry, const DboEntry& dbo, int32_t noKey) {
  // The flags are set before the early return, because a system or single-record type need not
  // have a numbered field.
  entry.flags = dbo.flags;
  // Any field number up to "no key" means that the type is not numbered. With -1 as "no key",
  // field 0 can be numbered; with 1, fields 0 and 1 cannot.
  if (dbo.idField <= noKey) return true;

  const KeyDescriptor* id = entry.FindField(dbo.idField);
  // The counter may lie in any record type, also a later one, so the fields of all types must be
  // loaded before this runs.
  const RecTypeListEntry* counter = slot.FindEntry(dbo.counterRecType);
  if (!CanHoldId(id) || counter == nullptr || !CanHoldId(counter->FindField(dbo.counterField))) return false;
  // Stores the place of the number within the record image, not the field number, so that a write
  // need not look up the field again.
  entry.numbering = {id->entry().imageOffset(entry.recEntry), dbo.counterRecType, dbo.counterField};
  return true;
}

}  // namespace

// Constructor and destructor are defined here because the header only declares the engine task and
// the slots, and their unique_ptr members need the complete types.
DavTask::DavTask() = default;

DavTask::~DavTask() { Close(); }

ResultCode DavTask::Open(TaskSettings settings) {
  // Makes a second Open start afresh: the former engine task and all slots go before the new
  // settings are taken over.
  Close();
  settings_ = std::move(settings);
  // Must come before IsShared, which looks at the first letter and would take an empty mode for
  // exclusive.
  if (settings_.openMode.empty()) settings_.openMode = std::string(1, 's');
  noKey_ = settings_.connectVersion > 3 ? -1 : 1;
  // In shared mode an empty name goes through the check too, and fails there. In exclusive mode it
  // skips the check.
  if (IsShared() || !settings_.lockManager.empty()) {
    if (const ResultCode result = SetLockManager(settings_.lockManager); result != kOk) return result;
  }

  // A directory that cannot take the log folder shows as soon as a database is opened or written.
  std::ignore = platform::CreateFolders(platform::JoinPath(settings_.dbPath, kCommitLogFolder));
  engine::TaskOptions options{.directory = settings_.dbPath, .userNumber = settings_.userIndex};
  if (TaskLog* log = settings_.log) {
    // Captures the log pointer itself and not the task, so the engine's callback does not depend
    // on settings_.
    options.onError = [log](engine::Status status, const std::string& message) {
      log->EngineError(static_cast<int32_t>(status), message);
    };
  }
  countryTable_ = std::make_shared<const KelCountryTable>(settings_.dbPath);
  engine_ = std::make_unique<engine::Task>(std::move(options));
  txState_ = TxState::kIdle;
  return kOk;
}

void DavTask::Close() {
  engine_.reset();
  // Drops the slots themselves, and with them the change stamps, which CloseDb would have kept.
  slots_ = {};
  txState_ = TxState::kUnopened;
  implicitTx_ = false;
}

ResultCode DavTask::SetLockManager(std::string_view name) {
  const std::string fault = LockManagerFault(name);
  // An empty text means no fault. All faults share one result code, so only the log line tells
  // them apart; without a log that detail is lost.
  if (fault.empty()) return kOk;
  if (settings_.log != nullptr) settings_.log->Error(fault);
  return kNameTooLong;
}

ResultCode DavTask::OpenDb(int32_t db, std::string_view name, Dbo dbo) {
  if (db < 0 || db >= kMaxDatabases) return kNoSuchDatabase;
  if (!IsDbClosed(db)) return kOk;
  if (engine_ == nullptr) return kNoSuchTask;
  if (!IsPlainName(name)) return kNoSuchDatabase;
  if (OpenBarrier::Blocks(settings_.dbPath)) return kDatabaseClosed;
  const std::string path = platform::JoinPath(settings_.dbPath, name) + kDictionaryExtension;
  if (path.size() > kMaxDictionaryPath) return kNameTooLong;

  // The new state is built aside and put into slots_ only at the end. Whatever fails before that
  // leaves the old slot as it was, with its stamps and its layoutChanged mark.
  auto slot = std::make_unique<DavDbSlot>();
  slot->name = name;
  slot->useDbo = dbo == Dbo::kUse;
  slot->readsTakeNoLock = EqualsNoCase(name, kSysDbName);
  try {
    // A dictionary that cannot be loaded shows in two ways, a result code or a DbDescError. Both
    // end as the answer of this call.
    if (const ResultCode result = slot->desc.LoadFromFile(path, name, db, countryTable_); result != kOk) return result;
  } catch (const DbDescError& damaged) {
    return damaged.GetCode();
  }
  slot->desc.SetUserHandle(settings_.userIndex);
  slot->dictionaryId = {ToUpper(name), std::hash<std::string>()(slot->desc.dictionary().ToImage())};
  if (LoadRecordTypes(*slot) != kOk) return kDatabaseClosed;

  // The engine numbers its databases without gaps in the order of opening, so the count before the
  // open is the number of the new one: with 0 and 1 open, it becomes 2. Read after the open, it
  // would be one too high. CloseDb keeps the numbers in step.
  slot->engineDbNo = engine_->openCount();
  if (const engine::Status status = engine_->Open(name, engine::ParseOpenMode(settings_.openMode));
      status != engine::Status::kOk) {
    // A file that the process may not open, or that is a folder, leaves the tablespace closed.
    return FileFailure(status, kDatabaseClosed);
  }
  // Any other value is passed over without an error, and the engine keeps the wait that it had.
  if (waitValue_ >= 1 && waitValue_ <= kMaxWaitSeconds) engine_->SetLockWait(std::chrono::seconds(waitValue_));

  std::unique_ptr<DavDbSlot>& place = slots_[static_cast<size_t>(db)];
  // A closed slot stays in its place, so its stamps are still there to take over. They must be
  // moved before the assignment below destroys that slot. The place is null when the number was
  // never opened.
  if (place != nullptr) slot->readStamps = std::move(place->readStamps);
  slot->closed = false;
  place = std::move(slot);
  return kOk;
}

ResultCode DavTask::LoadRecordTypes(DavDbSlot& slot) const {
  const DbStruct& dictionary = slot.desc.dictionary();
  // Sized once before filling, so that entries stay where they are and FindEntry can reach each of
  // them in the second pass.
  slot.recTypes.resize(dictionary.GetRecordTable().size());
  for (int32_t index = 0; RecTypeListEntry & entry : slot.recTypes) {
    // FindEntry turns a record type back into an index by subtracting kFirstRecordType, so entries
    // must stay in this order without gaps.
    entry.recType = kFirstRecordType + index;
    entry.recEntry = dictionary.GetRecordEntryByIndex(index);
    const auto fieldCount = static_cast<int32_t>(dictionary.FieldsOf(entry.recType).size());
    for (int32_t position = 0; position < fieldCount; ++position) {
      // The field at position 3 of the type at index 2 gets the number 2 * kFieldsPerRecord + 3.
      // FindField subtracts the first part again to get back to position 3, so the two must change
      // together.
      entry.fields.emplace_back(dictionary, index * kFieldsPerRecord + position, *countryTable_);
    }
    ++index;
  }
  // Without the ".dbo" file each type stays ordinary and has no numbering.
  if (!slot.useDbo) return kOk;

  std::vector<DboEntry> dbo;
  if (const ResultCode result = ReadDboFile(slot.name, slot.recTypes.size(), dbo); result != kOk) return result;
  // A second pass, since a numbered type may name a counter in a type that comes after it.
  // ReadDboFile has left exactly one entry for each record type.
  for (size_t i = 0; i < slot.recTypes.size(); ++i) {
    if (!InitFromDbo(slot, slot.recTypes[i], dbo[i], noKey_)) return kDatabaseDamaged;
  }
  return kOk;
}

ResultCode DavTask::ReadDboFile(std::string_view name, size_t recordTypes, std::vector<DboEntry>& entries) const {
  const auto content = platform::ReadFile(platform::JoinPath(settings_.dbPath, name) + kOptionsExtension);
  if (!content) return kDboMissing;
  const size_t count = recordTypes;
  // The file holds one entry per record type and then a trailer. Only a file too short for the
  // copy below is refused here: for 3 types it needs 4 entries, and one with 5 goes on to the
  // tests at the end.
  if (content->size() < (count + 1) * sizeof(DboEntry)) return kTableCountMismatch;

  entries.resize(count + 1);
  std::memcpy(entries.data(), content->data(), entries.size() * sizeof(DboEntry));
  // Copied by value, because pop_back destroys the element. It is the entry just behind those of
  // the record types, which in an overlong file is not the last one.
  const DboEntry trailer = entries.back();
  entries.pop_back();
  // All three tests run, and the last one that fails names the fault: a file of the wrong length whose trailer is
  // sound is refused for its length, but one whose trailer is of the wrong entry size is refused for that.
  ResultCode result = kOk;
  // The division drops a remainder, so trailing bytes that do not fill an entry do not count as a
  // wrong length.
  if (content->size() / sizeof(DboEntry) != count + 1) result = kTableCountMismatch;
  // The trailer uses the fields of an entry for other things: its flags hold the size of an entry,
  // its idField the number of record types.
  if (trailer.flags != sizeof(DboEntry)) result = kDboRecordSizeMismatch;
  if (std::cmp_not_equal(+trailer.idField, count)) result = kTableCountMismatch;
  return result;
}

ResultCode DavTask::CloseDb(int32_t db) {
  if (db < 0 || db >= kMaxDatabases) return kNoSuchDatabase;
  DavDbSlot* slot = OpenSlot(db);
  if (slot == nullptr) {
    // OpenSlot answers null for a closed slot, so the mark has to be read from the array itself.
    // The first close after a change of layout clears it and answers kOk, the next one answers
    // kAlreadyClosed.
    DavDbSlot* changed = slots_[static_cast<size_t>(db)].get();
    if (changed == nullptr || !changed->layoutChanged) return kAlreadyClosed;
    changed->layoutChanged = false;
    return kOk;
  }

  engine_->Close(slot->engineDbNo);
  for (const auto& other : slots_) {
    // The engine closes the gap, so higher numbers move down by one: of 0, 1 and 2, closing 1
    // turns 2 into 1. Closed slots hold -1 and are never touched. The slot's own number is needed
    // for the comparison and is reset only afterwards.
    if (other != nullptr && other->engineDbNo > slot->engineDbNo) --other->engineDbNo;
  }
  // The slot object is kept for its stamps and its mark. Clearing the record types ends every
  // pointer or cursor into them.
  slot->closed = true;
  slot->engineDbNo = -1;
  slot->name.clear();
  slot->recTypes.clear();
  return kOk;
}

void DavTask::CloseForNewLayout(int32_t db) {
  // CloseDb also answers kOk for a number that is already marked, and clears the mark, so a
  // repeated call sets it again. A number never opened, or closed by the user, stays unmarked. The
  // kOk also ensures that the slot exists.
  if (CloseDb(db) == kOk) slots_[static_cast<size_t>(db)]->layoutChanged = true;
}

std::shared_ptr<const DavDbSlot> DavTask::DbSlot(int32_t db) const {
  const DavDbSlot* slot = OpenSlot(db);
  // A full copy, so it survives the CloseDb that clears the record types of the original.
  return slot == nullptr ? nullptr : std::make_shared<const DavDbSlot>(*slot);
}

void DavTask::CopyDbSlot(const DavDbSlot& saved, int32_t db, Records records) {
  DavDbSlot* slot = OpenSlot(db);
  if (slot == nullptr) return;
  // Done before any test, because OpenDb has carried over the stamps of the closed slot. They may
  // stay only if the records are the same, and the last line then puts back the saved ones.
  slot->readStamps.clear();
  // Compares the whole images, not the hashes. Equal dictionaries also have equally many record
  // types, which makes the shared index below valid.
  if (slot->desc.dictionary().ToImage() != saved.desc.dictionary().ToImage()) return;

  for (size_t i = 0; i < slot->recTypes.size(); ++i) {
    RecTypeListEntry& entry = slot->recTypes[i];
    const RecTypeListEntry& before = saved.recTypes[i];
    entry.keyField = before.keyField;
    entry.groups = before.groups;
    entry.currentGroup = before.currentGroup;
    // Addresses and collected records mean something only for the same records. After a
    // replacement the keys and groups still hold, but each address saved in a group is reset to 0,
    // which stands for no record.
    if (records == Records::kUnchanged) {
      entry.currentAddr = before.currentAddr;
      entry.relList = before.relList;
    } else {
      for (RecTypeGroup& group : entry.groups) group.savedAddr = 0;
    }
  }
  if (records == Records::kUnchanged) slot->readStamps = saved.readStamps;
}

// The one gate to a slot: a number out of range, never opened or closed gives null. The slot comes
// back changeable although the method is const, which lets the const checks fill cursors through
// which the entry can be changed.
DavDbSlot* DavTask::OpenSlot(int32_t db) const {
  if (db < 0 || db >= kMaxDatabases) return nullptr;
  DavDbSlot* slot = slots_[static_cast<size_t>(db)].get();
  return slot == nullptr || slot->closed ? nullptr : slot;
}

bool DavTask::IsDbClosed(int32_t db) const { return OpenSlot(db) == nullptr; }

ResultCode DavTask::CheckOpen(int32_t db) const { return OpenSlot(db) != nullptr ? kOk : WhyClosed(db); }

ResultCode DavTask::WhyClosed(int32_t db) const {
  // The range is tested first because it guards the array index. A number out of range therefore
  // counts as merely closed here; CheckDbSlot tells it apart itself.
  const bool changed = db >= 0 && db < kMaxDatabases && slots_[static_cast<size_t>(db)] != nullptr &&
                       slots_[static_cast<size_t>(db)]->layoutChanged;
  return changed ? kLayoutChanged : kDatabaseClosed;
}

int32_t DavTask::FindDbByName(std::string_view name) const {
  for (int32_t db = kMaxDatabases - 1; db >= 0; --db) {
    if (const DavDbSlot* slot = OpenSlot(db); slot != nullptr && EqualsNoCase(slot->name, name)) return db;
  }
  return -1;
}

std::string DavTask::CopyDbName(int32_t db) const {
  const DavDbSlot* slot = OpenSlot(db);
  return slot == nullptr ? std::string() : slot->name;
}

const DbDesc* DavTask::FindDbDesc(int32_t db) const {
  const DavDbSlot* slot = OpenSlot(db);
  return slot == nullptr ? nullptr : &slot->desc;
}

ResultCode DavTask::GetDbDesc(int32_t db, DbDesc& description) const {
  const DbDesc* own = FindDbDesc(db);
  // CheckOpen can only fail here, and it supplies the right reason. The caller's description is
  // left as it was.
  if (own == nullptr) return CheckOpen(db);
  description = *own;
  return kOk;
}

uint32_t DavTask::GetUserStatus(uint32_t user) const {
  return static_cast<uint32_t>(engine::Task::GetUserStatus(user));
}

int32_t DavTask::Statistic(std::span<uint8_t, kStatisticSize> buffer) const {
  static_assert(sizeof(engine::Statistics) == kStatisticSize);
  engine::Statistics statistics{};
  const engine::Status status = engine_->GetStatistics(&statistics);
  // The buffer is plain bytes of any alignment, so the structure is copied in rather than filled
  // in place. After a failure it is untouched.
  if (status == engine::Status::kOk) StoreUnaligned<engine::Statistics>(buffer.data(), statistics);
  return static_cast<int32_t>(status);
}

// The engine has logged the file and the reason. A full disk, a damaged file and a process without file descriptors
// or address space are the administrator's to mend, and are told apart from a fault in the server.
ResultCode DavTask::FileFailure(engine::Status status, ResultCode otherwise) {
  switch (status) {
    case engine::Status::kNoSpace:
      return kFileWriteError;
    case engine::Status::kNoMemory:
      return kOutOfMemory;
    case engine::Status::kCorrupt:
      return kFileReadError;
    case engine::Status::kNoDescriptors:
      return kTooManyUsers;
    default:
      return otherwise;
  }
}

ResultCode DavTask::MapStatus(int32_t status) {
  constexpr ResultCode kFirstWarning = 11;
  // Negative values are the engine's failures; the rest are its ordinary outcomes or result codes
  // of the server.
  if (status < 0) return FileFailure(static_cast<engine::Status>(status), kServerError);
  switch (static_cast<engine::Status>(status)) {
    case engine::Status::kNotFound:
      return kNotFound;
    case engine::Status::kDuplicate:
      return kDuplicateKey;
    case engine::Status::kUnavailable:
      return kTimeout;
    default:
      const auto code = static_cast<ResultCode>(status);
      // Codes from 11 up to, but not including, kLockError are folded into one warning. Lower
      // ones, and kLockError and above, pass unchanged.
      return code >= kFirstWarning && code < kLockError ? kServerWarning : code;
  }
}

ResultCode DavTask::CheckDbSlot(int32_t db, int32_t recType, Access access, RecordCursor& cursor) const {
  DavDbSlot* slot = OpenSlot(db);
  if (slot == nullptr) return db < 0 || db >= kMaxDatabases ? kNoSuchDatabase : WhyClosed(db);
  RecTypeListEntry* entry = slot->FindEntry(recType);
  if (entry == nullptr) return kBadTableId;
  // System types are open to kAny alone, which the calls use that handle keys, positions and
  // sizes. Single-record types also let kFirstOrChange through.
  if ((entry->flags & DboEntry::kSystem) != 0 && access != Access::kAny) return kSystemRecord;
  if ((entry->flags & DboEntry::kSingleRecord) != 0 && access == Access::kOrdinary) return kSystemRecord;
  // Set only when every check has passed. The cursor refers to the slot's own entry, so changes
  // made through it last, and it must not be used after the database is closed.
  cursor = RecordCursor(*engine_, *slot, *entry, releaseFlag_);
  return kOk;
}

ResultCode DavTask::CheckRecordAccess(int32_t db, int32_t recType, Access access, size_t size,
                                      RecordCursor& cursor) const {
  if (const ResultCode result = CheckDbSlot(db, recType, access, cursor); result != kOk) return result;
  return size == cursor.imageSize() ? kOk : kBadRecordSize;
}

ResultCode DavTask::CheckListed(int32_t db, int32_t recType, Access access, RecordCursor& cursor) const {
  const ResultCode result = CheckDbSlot(db, recType, access, cursor);
  return result == kBadTableId ? kListError : result;
}

// The key is asked for first, so an unknown record type counts as one without a key.
ResultCode DavTask::CheckKeyedAccess(int32_t db, int32_t recType, size_t size, RecordCursor& cursor) const {
  // A closed database has to skip this test: DefinedKey would answer "no key" for it, and the
  // caller would get kBadKeyId instead of the real reason.
  if (!IsDbClosed(db) && DefinedKey(db, recType) == noKey_) return kBadKeyId;
  return CheckRecordAccess(db, recType, Access::kOrdinary, size, cursor);
}

const KeyDescriptor* DavTask::LoadKeyDescriptor(const RecordCursor& cursor, int32_t field) {
  const KeyDescriptor* descriptor = cursor.entry().FindField(field);
  // The dictionary raises its own error for a number that it does not know at all.
  if (descriptor == nullptr) cursor.slot().desc.dictionary().GetFieldEntry(field);
  return descriptor;
}

ResultCode DavTask::DefineKey(int32_t db, int32_t recType, int32_t field) {
  RecordCursor cursor;
  if (const ResultCode result = CheckDbSlot(db, recType, Access::kAny, cursor); result != kOk) return result;
  // Tested before the lookup, since "no key" is not meant as a field number and would otherwise be
  // refused or found as one.
  if (field == noKey_) {
    cursor.entry().keyField.reset();
    return kOk;
  }
  try {
    const KeyDescriptor* key = LoadKeyDescriptor(cursor, field);
    if (key == nullptr || !key->entry().isKey()) return kBadKeyId;
  } catch (const KelExceptBase& unknown) {
    return unknown.GetCode();
  }
  // Reached only for a key field of this very type, so after a refusal the former key stays in
  // force.
  cursor.entry().keyField = field;
  return kOk;
}

int32_t DavTask::DefinedKey(int32_t db, int32_t recType) const {
  DavDbSlot* slot = OpenSlot(db);
  const RecTypeListEntry* entry = slot == nullptr ? nullptr : slot->FindEntry(recType);
  return entry == nullptr ? noKey_ : entry->keyField.value_or(noKey_);
}

ResultCode DavTask::GetCurrentAddr(int32_t db, int32_t recType, uint32_t& address) const {
  // Asked first so that a number out of range answers kDatabaseClosed: 100 gives that here, but
  // kNoSuchDatabase in GetRecSize, which goes straight to CheckDbSlot.
  if (const ResultCode open = CheckOpen(db); open != kOk) return open;
  RecordCursor cursor;
  const ResultCode result = CheckDbSlot(db, recType, Access::kAny, cursor);
  if (result == kOk) address = cursor.entry().currentAddr;
  return result;
}

ResultCode DavTask::SetCurrentAddr(int32_t db, int32_t recType, uint32_t address) {
  if (const ResultCode open = CheckOpen(db); open != kOk) return open;
  RecordCursor cursor;
  const ResultCode result = CheckDbSlot(db, recType, Access::kAny, cursor);
  if (result == kOk) cursor.entry().currentAddr = address;
  return result;
}

ResultCode DavTask::GetRecSize(int32_t db, int32_t recType, uint32_t& size) const {
  RecordCursor cursor;
  const ResultCode result = CheckDbSlot(db, recType, Access::kAny, cursor);
  // Unlike the address in GetCurrentAddr, the size is set even on failure, to 0.
  size = result == kOk ? cursor.imageSize() : 0;
  return result;
}

}  // namespace keldb

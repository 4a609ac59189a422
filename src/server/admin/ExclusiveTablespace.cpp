/*
 * Works on one tablespace held open exclusively: it creates or empties the files, empties single
 * tables and inserts records that have to exist beforehand. The constructor opens the task that
 * the other methods share and throws when that fails, while later engine failures come back as a
 * status. An insert runs as Begin, Lock, Insert and Commit, and the first step that fails ends the
 * sequence.
 */
#include "server/admin/ExclusiveTablespace.h"

#include <cstring>
#include <vector>

#include "dictionary/DbStruct.h"
#include "dictionary/Entries.h"
#include "server/session/Log.h"
#include "utils/container/Bytes.h"
#include "utils/error/KelExcept.h"
#include "utils/file/DatabaseFiles.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

using engine::Status;

constexpr std::string_view kBlobDb = kBlobDbName;
constexpr int32_t kBlobCounters = kFirstRecordType;
constexpr int32_t kFirstBlobId = 1;

// The entries of a ".dbo" file for a dictionary of `recordTypes` tables; none when it is of another length.
std::vector<DboEntry> OptionEntries(std::string_view options, size_t recordTypes) {
  // One entry more than there are tables is required, so 3 tables need 4 entries, and the last is
  // not copied.
  if (options.size() != (recordTypes + 1) * sizeof(DboEntry)) return {};
  std::vector<DboEntry> entries(recordTypes);
  std::memcpy(entries.data(), options.data(), recordTypes * sizeof(DboEntry));
  return entries;
}

}  // namespace

ExclusiveTablespace::ExclusiveTablespace(const DatabaseDirectory& directory, std::string_view name)
    : ExclusiveTablespace(directory, name, directory) {}

ExclusiveTablespace::ExclusiveTablespace(const DatabaseDirectory& directory, std::string_view name,
                                         const DatabaseDirectory& tableHolder)
    : directory_(directory),
      name_(name),
      task_({.directory = directory.path(),
             .characterTableDirectory = tableHolder.path(),
             .onError = [this](Status, const std::string& message) {
               // The callback writes lastError_ through this, so lastError_ has to stay declared
               // before task_, which makes it outlive the task.
               ServerLog(LogLevel::kError, message);
               lastError_ = message;
             }}) {
  // The throw ends construction and takes lastError_ with it, so the engine's message remains only
  // in the log.
  if (task_.Open(name, engine::OpenMode::kExclusive) != Status::kOk) Throw(kDatabaseClosed, name);
}

Status ExclusiveTablespace::Initialize(Rows rows) {
  const Status status = task_.Initialize(kDb);
  return status == Status::kOk && rows == Rows::kInitial && EqualsNoCase(name_, kBlobDb) ? EnsureBlobCounters()
                                                                                         : status;
}

Status ExclusiveTablespace::EmptyRecordType(int32_t recType) {
  if (recType == kBlobCounters && EqualsNoCase(name_, kBlobDb)) return EnsureBlobCounters();
  return task_.EmptyRecordType(kDb, recType);
}

Status ExclusiveTablespace::EnsureBlobCounters() {
  // Only kNotFound leads on to the insert; counters that exist are left as they are.
  Status status = task_.FirstRecord(kDb, kBlobCounters);
  if (status != Status::kNotFound) return status;

  const uint32_t size = directory_.LoadDictionary(name_).GetRecordEntry(kBlobCounters).imageSize();
  // Insert gets no length, so the buffer must cover the whole image. The division rounds down and
  // the extra element makes up for it: 10 bytes give 3 elements, which are 12 bytes.
  const std::vector<int32_t> counters(size / sizeof(int32_t) + 1, kFirstBlobId);
  status = task_.Begin();
  if (status == Status::kOk) status = task_.Lock(kDb, kBlobCounters, engine::LockMode::kWrite);
  if (status == Status::kOk) status = task_.Insert(kDb, kBlobCounters, counters.data());
  return status == Status::kOk ? task_.Commit() : status;
}

Status ExclusiveTablespace::MakeSingleRecords(std::string_view options) {
  const DbStruct dictionary = directory_.LoadDictionary(name_);
  const std::vector<DboEntry> tables = OptionEntries(options, dictionary.GetRecordTable().size());
  for (size_t index = 0; index < tables.size(); ++index) {
    if (tables[index].flags != DboEntry::kSingleRecord) continue;
    const int32_t recType = kFirstRecordType + static_cast<int32_t>(index);
    // Each table is committed by itself and one with a record is skipped, so a call repeated after
    // a failure goes on with the tables still missing theirs.
    Status status = task_.FirstRecord(kDb, recType);
    if (status == Status::kOk) continue;
    if (status != Status::kNotFound) return status;

    const RecordEntry& record = dictionary.GetRecordEntry(recType);
    std::vector<uint8_t> image(record.imageSize());
    for (const DboEntry& counting : tables) {
      if (counting.idField < 0 || counting.counterRecType != recType) continue;
      if (!dictionary.HasField(recType, counting.counterField)) continue;
      const FieldEntry& counter = dictionary.GetFieldEntry(counting.counterField);
      // The options may not match the dictionary, so the counter has to fit: in an image of 8
      // bytes offset 4 is written, offset 6 is passed over.
      if (counter.imageOffset(record) + sizeof(int32_t) > image.size()) continue;
      StoreUnaligned<int32_t>(image.data() + counter.imageOffset(record), 1);
    }
    status = task_.Begin();
    if (status == Status::kOk) status = task_.Lock(kDb, recType, engine::LockMode::kWrite);
    if (status == Status::kOk) status = task_.Insert(kDb, recType, image.data());
    if (status == Status::kOk) status = task_.Commit();
    if (status != Status::kOk) return status;
  }
  return Status::kOk;
}

}  // namespace keldb

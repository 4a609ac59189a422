#include "server/admin/ExclusiveTablespace.h"

#include <vector>

#include "server/session/Log.h"
#include "utils/error/KelExcept.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

using engine::Status;

constexpr std::string_view kBlobDb = "BLOBDB";
constexpr int32_t kBlobCounters = kFirstRecordType;
constexpr int32_t kFirstBlobId = 1;

}  // namespace

ExclusiveTablespace::ExclusiveTablespace(const DatabaseDirectory& directory, std::string_view name)
    : ExclusiveTablespace(directory, name, directory) {}

ExclusiveTablespace::ExclusiveTablespace(const DatabaseDirectory& directory, std::string_view name,
                                         const DatabaseDirectory& tableHolder)
    : directory_(directory),
      name_(name),
      task_({.directory = directory.path(),
             .characterTableDirectory = tableHolder.path(),
             .onError = [](Status, const std::string& message) { ServerLog(LogLevel::kError, message); }}) {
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
  Status status = task_.FirstRecord(kDb, kBlobCounters);
  if (status != Status::kNotFound) return status;

  const uint32_t size = directory_.LoadDictionary(name_).GetRecordEntry(kBlobCounters).imageSize();
  const std::vector<int32_t> counters(size / sizeof(int32_t) + 1, kFirstBlobId);
  status = task_.Begin();
  if (status == Status::kOk) status = task_.Lock(kDb, kBlobCounters, engine::LockMode::kWrite);
  if (status == Status::kOk) status = task_.Insert(kDb, kBlobCounters, counters.data());
  return status == Status::kOk ? task_.Commit() : status;
}

}  // namespace keldb

// Writing records, and keeping the blobs that their fields name in step with them.
#include <algorithm>

#include "tablelib/DbDesc.h"
#include "tablelib/RecordImage.h"
#include "tablelib/ServerCall.h"
#include "utils/container/Bytes.h"
#include "utils/container/KelBuf.h"
#include "utils/container/ScopeGuard.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

std::string BlobLabel(int32_t blobId) { return "ID: " + std::to_string(blobId); }

}  // namespace

// A stored record must never name a blob that is gone. So new blobs go in before the record, and the blobs that it no
// longer names go only once it is written: a failure in between leaves a spare blob at worst.
SrvResult DbDesc::WriteRecord(const RecordCall& write, std::string_view table, ReadBack readBack) {
  const std::vector<int32_t> obsoleteBlobs = StorePendingBlobs(table);
  Table& target = TableOf(table);
  RecordImage image(target.buffer);
  const std::span<uint8_t> record = image.bytes();
  const SrvResult result = CallWithRecord(write, target, record);
  if (result != kOk) return result;
  if (readBack == ReadBack::kYes) std::ranges::copy(record, target.buffer.begin());
  for (int32_t blobId : obsoleteBlobs) DelBlob(blobId);
  return kOk;
}

bool DbDesc::ChangeRecord(const RecordCall& change, std::string_view table, IfMissing ifMissing, ReadBack readBack) {
  const std::string name = ToUpper(table);
  if (!TableOf(name).HasOption(TableOption::kWriteByPrimaryKey)) {
    return WasFound(ifMissing, WriteRecord(change, name, readBack), name);
  }

  const std::string key = GetDefinedKeyName(name);
  if (!SetPrimaryKey(name)) Throw(kNoUniqueKey, name);
  ScopeGuard restoreOnException([&] {
    try {
      DefineKey(name, key);
    } catch (const std::exception&) {
      // The exception under way says why the server is refusing calls.
    }
  });
  const SrvResult result = WriteRecord(change, name, readBack);
  restoreOnException.Dismiss();
  DefineKey(name, key);
  return WasFound(ifMissing, result, name);
}

void DbDesc::NewRec(std::string_view table) {
  ThrowIfFailed(WriteRecord(ServerFunctions().pfNewRec, table, ReadBack::kYes), table);
}

bool DbDesc::ModRec(std::string_view table, IfMissing ifMissing) {
  return ChangeRecord(ServerFunctions().pfModRec, table, ifMissing, ReadBack::kYes);
}

bool DbDesc::DelRec(std::string_view table, IfMissing ifMissing) {
  return ChangeRecord(ServerFunctions().pfDelRec, table, ifMissing, ReadBack::kNo);
}

void DbDesc::TruncateFile(std::string_view table) {
  const std::string name = ToUpper(table);
  const int32_t id = name.empty() ? -1 : RecordIdOrThrow(name);
  ThrowIfFailed(ServerFunctions().pfTruncateFile(userHandle_, GetDbNumber(), id), name);
}

std::optional<Bytes> DbDesc::FindBlob(int32_t blobId) const {
  if (blobId == kNoBlob) return std::nullopt;
  ServerBlock data;
  uint32_t size = 0;
  if (!WasFound(ServerFunctions().pfFindBlob(userHandle_, blobId, &size, data.out()), BlobLabel(blobId))) {
    return std::nullopt;
  }
  return data.Copy(size);
}

bool DbDesc::FindBlob(int32_t blobId, KelBuf& data) const {
  const std::optional<Bytes> found = FindBlob(blobId);
  if (found) data.Assign(found->data(), found->size());
  return found.has_value();
}

// Stores the data under a new id and answers the id of the blob that this makes obsolete.
int32_t DbDesc::StoreBlob(int32_t& blobId, ByteView data, OldBlob old) const {
  int32_t newId = kNoBlob;
  ThrowIfFailed(ServerFunctions().pfNewBlob(userHandle_, &newId, WireSize(data), data.data()), BlobLabel(blobId));
  const int32_t oldId = std::exchange(blobId, newId);
  // An id that named no blob, as in a zeroed record, may be the very one just drawn.
  return old == OldBlob::kDelete && oldId != newId ? oldId : kNoBlob;
}

bool DbDesc::NewBlob(int32_t& blobId, ByteView data, OldBlob old) const {
  int32_t obsolete = StoreBlob(blobId, data, old);
  DelBlob(obsolete);
  return true;
}

bool DbDesc::NewBlob(int32_t& blobId, const KelBuf& data, OldBlob old) const {
  return NewBlob(blobId, data.bytes(), old);
}

bool DbDesc::DelBlob(int32_t& blobId) const {
  if (blobId == kNoBlob) return true;
  if (!WasFound(ServerFunctions().pfDelBlob(userHandle_, blobId), BlobLabel(blobId))) return false;
  blobId = kNoBlob;
  return true;
}

uint8_t* DbDesc::BlobIdField(std::string_view table, std::string_view field) const {
  const FieldPlace place = PlaceOfValue(FieldNumberOrThrow(table, field));
  if (place.entry.length != sizeof(int32_t)) Throw(kBadFieldOperation, table, field);
  return TableAt(place.recordIndex).buffer.data() + place.offset;
}

// Carries out the operation on the field, but for the delete of the blob that it made obsolete, whose id it answers.
int32_t DbDesc::ReplaceFieldBlob(std::string_view table, std::string_view field, ByteView data,
                                 BlobOperation operation) {
  uint8_t* const idField = BlobIdField(table, field);
  int32_t blobId = LoadUnaligned<int32_t>(idField);
  const int32_t obsolete =
      operation == BlobOperation::kDelete
          ? std::exchange(blobId, kNoBlob)
          : StoreBlob(blobId, data, operation == BlobOperation::kReplace ? OldBlob::kDelete : OldBlob::kKeep);
  StoreUnaligned<int32_t>(idField, blobId);
  return obsolete;
}

std::optional<Bytes> DbDesc::FindBlobByField(std::string_view table, std::string_view field) const {
  return FindBlob(LoadUnaligned<int32_t>(BlobIdField(table, field)));
}

bool DbDesc::NewBlobByField(std::string_view table, std::string_view field, ByteView data, OldBlob old) {
  const BlobOperation operation = old == OldBlob::kDelete ? BlobOperation::kReplace : BlobOperation::kNew;
  if (GetTableOptions(table).contains(TableOption::kHoldBlobsUntilWritten)) {
    return QueueBlob(table, field, data, operation);
  }
  int32_t obsolete = ReplaceFieldBlob(table, field, data, operation);
  DelBlob(obsolete);
  return true;
}

bool DbDesc::DelBlobByField(std::string_view table, std::string_view field) {
  if (GetTableOptions(table).contains(TableOption::kHoldBlobsUntilWritten)) {
    return QueueBlob(table, field, {}, BlobOperation::kDelete);
  }
  uint8_t* const idField = BlobIdField(table, field);
  int32_t blobId = LoadUnaligned<int32_t>(idField);
  const bool deleted = DelBlob(blobId);
  StoreUnaligned<int32_t>(idField, blobId);
  return deleted;
}

bool DbDesc::QueueBlob(std::string_view table, std::string_view field, ByteView data, BlobOperation operation) {
  BlobIdField(table, field);  // An unsuitable field is refused now, or it would fail every later write.
  PendingBlob blob{operation, std::string(table), std::string(field), Bytes(data.begin(), data.end())};
  const auto earlier = std::ranges::find_if(pendingBlobs_, [&](const PendingBlob& each) {
    return EqualsNoCase(each.table, table) && EqualsNoCase(each.field, field);
  });
  if (earlier == pendingBlobs_.end()) {
    pendingBlobs_.push_back(std::move(blob));
    return true;
  }
  if (operation == BlobOperation::kNew && earlier->operation == BlobOperation::kDelete) {
    blob.operation = BlobOperation::kReplace;
  }
  *earlier = std::move(blob);
  return true;
}

// An operation leaves the queue only once it has succeeded. Answers the ids of the obsolete blobs.
std::vector<int32_t> DbDesc::StorePendingBlobs(std::string_view table) {
  std::vector<int32_t> obsolete;
  std::vector<int32_t> stored;
  for (auto blob = pendingBlobs_.begin(); blob != pendingBlobs_.end();) {
    if (!EqualsNoCase(blob->table, table)) {
      ++blob;
      continue;
    }
    obsolete.push_back(ReplaceFieldBlob(table, blob->field, blob->data, blob->operation));
    stored.push_back(LoadUnaligned<int32_t>(BlobIdField(table, blob->field)));
    blob = pendingBlobs_.erase(blob);
  }
  // One field's stale id may have just been drawn for another field's new blob.
  std::erase_if(obsolete, [&](int32_t blobId) { return std::ranges::count(stored, blobId) != 0; });
  return obsolete;
}

void DbDesc::FlushBlobs(std::string_view table) {
  if (pendingBlobs_.empty()) return;
  StateOf(table);  // Raises for an unknown table.
  for (int32_t blobId : StorePendingBlobs(table)) DelBlob(blobId);
}

}  // namespace keldb

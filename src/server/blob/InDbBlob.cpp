/*
 * Stores a blob inside the database as a head record with its size and a chain of link records,
 * each pointing at one segment in one of twelve size classes. Read follows the links by blob id
 * and sequence until the head's size is filled, while Delete follows them until one is missing.
 * Save and Delete run through InOwnTransaction, which begins a transaction only when the task is
 * shared and has none active. Read and Delete define the keys first, because their finds depend on
 * them.
 */
#include "server/blob/InDbBlob.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "server/task/DavTask.h"
#include "utils/container/ScopeGuard.h"

namespace keldb {
namespace {

constexpr int32_t kCounterType = 10000;
constexpr int32_t kHeadType = 10001;
constexpr int32_t kLinkType = 10002;  // The segments of size class c are the record type kLinkType + c.
constexpr int32_t kLargestClass = 12;
constexpr int32_t kLastType = kLinkType + kLargestClass;
constexpr int32_t kLinkKeyField = 2004;

// Doubles with each class: 10 bytes for class 1, 80 for class 4, 20480 for class 12.
constexpr size_t Capacity(int32_t sizeClass) { return size_t{10} << (sizeClass - 1); }

struct Head {
  int32_t id = 0;
  uint32_t size = 0;
};
static_assert(sizeof(Head) == 8);

struct Link {
  // The class is read from a stored record and added to kLinkType, so it is tested before use:
  // class 0 would name the link type itself.
  bool HasSegment() const { return sizeClass >= 1 && sizeClass <= kLargestClass; }

  int32_t blobId = 0;
  uint16_t sequence = 0;
  int16_t sizeClass = 0;
  int32_t segmentId = 0;
};
static_assert(sizeof(Link) == 12);

// Large enough for every size class. A smaller class is the start of it.
struct Segment {
  int32_t id = 0;
  uint8_t data[Capacity(kLargestClass)] = {};
};
static_assert(sizeof(Segment) == 20484);

// The image is a view of the record, so the id that NewRec gives and the fields that FindRec finds
// appear in the struct itself.
template <typename Record>
DavTask::Image ImageOf(Record& record) {
  return {static_cast<uint8_t*>(static_cast<void*>(&record)), sizeof record};
}

DavTask::Image ImageOf(Segment& segment, int32_t sizeClass) {
  return ImageOf(segment).first(sizeof segment.id + Capacity(sizeClass));
}

}  // namespace

InDbBlob::InDbBlob(DavTask& task, int32_t db, std::string_view name)
    : task_(task), db_(db), name_(name), openResult_(task.OpenDb(db, name, DavTask::Dbo::kUse)) {}

InDbBlob::~InDbBlob() { task_.CloseDb(db_); }

// Records are exchanged as the raw bytes of the structs above, so the database's sizes must match
// them: 8 for a head, 12 for a link, and 14 for class 1 up to 20484 for class 12.
bool InDbBlob::HasBlobLayout() const {
  const auto hasSize = [this](int32_t type, size_t expected) {
    uint32_t size = 0;
    return task_.GetRecSize(db_, type, size) == kOk && size == expected;
  };
  for (int32_t sizeClass = 1; sizeClass <= kLargestClass; ++sizeClass) {
    if (!hasSize(kLinkType + sizeClass, sizeof(Segment::id) + Capacity(sizeClass))) return false;
  }
  return hasSize(kHeadType, sizeof(Head)) && hasSize(kLinkType, sizeof(Link));
}

void InDbBlob::ForEachRecordType(std::vector<SrvLockRequest>& requests, char mode) const {
  for (int32_t type = kCounterType; type <= kLastType; ++type) requests.push_back({db_, type, mode});
}

int32_t InDbBlob::SegmentTypeFor(size_t remaining) {
  // Takes the largest class smaller than what remains, or class 1, so every segment but the last
  // is full. 100 bytes become 80, 10 and 10: with 20 left, class 2 holds exactly 20 and is passed
  // over. The last segment has at most 9 bytes of padding.
  int32_t sizeClass = kLargestClass;
  while (sizeClass > 1 && Capacity(sizeClass) >= remaining) --sizeClass;
  return kLinkType + sizeClass;
}

bool InDbBlob::NeedsOwnTransaction() const {
  return task_.IsShared() && task_.TransactionState() != DavTask::TxState::kActive;
}

template <typename Work>
ResultCode InDbBlob::InOwnTransaction(std::string_view id, Work work) {
  // Within a transaction already active, a failure is only returned, and undoing the work is left
  // to whoever began it.
  if (!NeedsOwnTransaction()) return work();

  std::vector<SrvLockRequest> locks;
  ForEachRecordType(locks, static_cast<char>(DavTask::LockMode::kWrite));
  if (task_.BeginTransaction(id, locks) != kOk) return kBeginTransactionFailed;
  // Created only after a successful begin, and never dismissed: it covers a failed or throwing
  // `work`, and also runs after the commit, when no transaction is left to abort.
  const ScopeGuard abortUnlessEnded([this] { task_.EndTransaction(DavTask::TxEnd::kAbort); });
  const ResultCode result = work();
  return result == kOk ? task_.EndTransaction(DavTask::TxEnd::kCommit) : result;
}

// The user may have defined other keys since the last call. Heads and segments are found by their first field.
void InDbBlob::DefineKeys() {
  // The field numbers follow the type: 1000 for heads, 3000 for class 1, 14000 for class 12. Links
  // are the exception.
  for (int32_t type = kHeadType; type <= kLastType; ++type) {
    task_.DefineKey(db_, type, type == kLinkType ? kLinkKeyField : (type - kCounterType) * 1000);
  }
}

ResultCode InDbBlob::Save(int32_t& blobId, std::span<const uint8_t> data) {
  if (data.size() > std::numeric_limits<uint32_t>::max()) return kBadRecordSize;
  // A separate id keeps the caller's `blobId` unchanged when saving fails.
  int32_t newId = 0;
  const ResultCode result = InOwnTransaction("Save blob", [&] { return SaveRecords(newId, data); });
  if (result == kOk) blobId = newId;
  return result;
}

ResultCode InDbBlob::SaveRecords(int32_t& blobId, std::span<const uint8_t> data) {
  Head head{.size = static_cast<uint32_t>(data.size())};
  // Empty data stores this head and nothing more, and Read then gives back an empty buffer.
  if (const ResultCode result = task_.NewRec(db_, kHeadType, ImageOf(head)); result != kOk) return result;
  blobId = head.id;

  Segment segment;
  for (Link link{.blobId = blobId}; !data.empty(); ++link.sequence) {
    const int32_t type = SegmentTypeFor(data.size());
    link.sizeClass = static_cast<int16_t>(type - kLinkType);
    const size_t length = std::min(data.size(), Capacity(link.sizeClass));
    std::memcpy(segment.data, data.data(), length);
    // The buffer is reused, so the rest is cleared to keep bytes of an earlier segment out of this
    // one.
    std::memset(segment.data + length, 0, Capacity(link.sizeClass) - length);
    data = data.subspan(length);

    if (const ResultCode result = task_.NewRec(db_, type, ImageOf(segment, link.sizeClass)); result != kOk) {
      return result;
    }
    // The segment is stored before its link because the link needs the id it was given.
    link.segmentId = segment.id;
    if (const ResultCode result = task_.NewRec(db_, kLinkType, ImageOf(link)); result != kOk) return result;
  }
  return kOk;
}

ResultCode InDbBlob::Read(int32_t blobId, MallocBuffer& data) {
  DefineKeys();
  const ScopeGuard unlock([this] {
    // Runs on every way out, including an exception. Inside an active transaction the locks are
    // left alone.
    if (NeedsOwnTransaction()) task_.UnlockRecords();
  });
  try {
    return ReadRecords(blobId, data);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
}

ResultCode InDbBlob::ReadRecords(int32_t blobId, MallocBuffer& data) {
  Head head{.id = blobId};
  if (const ResultCode result = task_.FindRec(db_, kHeadType, ImageOf(head)); result != kOk) return result;

  MallocBuffer block(head.size);
  const ResultCode result = ReadSegments(blobId, block.bytes());
  if (result == kOk) data = std::move(block);
  if (result != kNotFound) return result;

  // No lock is held between the finds, so a missing piece may only mean that the blob has just been deleted.
  const ResultCode again = task_.FindRec(db_, kHeadType, ImageOf(head));
  return again == kOk ? kDatabaseDamaged : again;
}

ResultCode InDbBlob::ReadSegments(int32_t blobId, std::span<uint8_t> data) {
  Segment segment;
  for (Link link{.blobId = blobId}; !data.empty(); ++link.sequence) {
    if (const ResultCode result = task_.FindRec(db_, kLinkType, ImageOf(link)); result != kOk) return result;
    if (!link.HasSegment()) return kDatabaseDamaged;

    segment.id = link.segmentId;
    const ResultCode result = task_.FindRec(db_, kLinkType + link.sizeClass, ImageOf(segment, link.sizeClass));
    if (result != kOk) return result;
    // The head's size decides where the blob ends, so the padding of the last segment is not
    // copied.
    const size_t length = std::min(data.size(), Capacity(link.sizeClass));
    std::memcpy(data.data(), segment.data, length);
    data = data.subspan(length);
  }
  return kOk;
}

ResultCode InDbBlob::Delete(int32_t blobId) {
  return InOwnTransaction("Del blob", [&] { return DeleteRecords(blobId); });
}

ResultCode InDbBlob::DeleteRecords(int32_t blobId) {
  DefineKeys();
  Head head{.id = blobId};
  ResultCode result = task_.DelRec(db_, kHeadType, ImageOf(head));

  Segment segment;
  for (Link link{.blobId = blobId}; result == kOk; ++link.sequence) {
    result = task_.FindRec(db_, kLinkType, ImageOf(link));
    // The first missing sequence number is the normal end of the chain. A missing head never gets
    // here, since the loop is not entered and its code is returned.
    if (result == kNotFound) return kOk;
    if (result == kOk && link.HasSegment()) {
      segment.id = link.segmentId;
      result = task_.DelRec(db_, kLinkType + link.sizeClass, ImageOf(segment, link.sizeClass));
      // Kept apart from the end of the chain: a link whose segment is gone is damage, and the
      // error makes InOwnTransaction abort a transaction of its own.
      if (result == kNotFound) result = kDatabaseDamaged;
    }
    if (result == kOk) result = task_.DelRec(db_, kLinkType, ImageOf(link));
  }
  return result;
}

}  // namespace keldb

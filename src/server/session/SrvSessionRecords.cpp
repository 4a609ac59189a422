#include <algorithm>
#include <limits>
#include <optional>

#include "server/blob/InDbBlob.h"
#include "server/services/ServerAccess.h"
#include "server/services/ServiceSession.h"
#include "server/session/SrvSession.h"
#include "server/task/DavTask.h"
#include "tablelib/DbDesc.h"
#include "tablelib/DbDescMap.h"
#include "utils/container/Bytes.h"
#include "utils/container/ScopeGuard.h"

namespace keldb {
namespace {

static_assert(sizeof(SrvLockRequest) == 9);

// What precedes each list of related records: the database, the record type and the list's length.
constexpr size_t kRelatedHeaderSize = 8;

struct TriggerKinds {
  TriggerKind before;
  TriggerKind instead;
  TriggerKind after;
};

TriggerKinds TriggerKindsOf(Op op) {
  using enum TriggerKind;
  if (op == Op::kNewRec) return {kBeforeInsert, kOnInsert, kAfterInsert};
  if (op == Op::kModRec) return {kBeforeUpdate, kOnUpdate, kAfterUpdate};
  return {kBeforeDelete, kOnDelete, kAfterDelete};
}

// Sizes cross the interface in 32 bits.
bool FitsInterface(const MallocBuffer& buffer) { return buffer.size() <= std::numeric_limits<uint32_t>::max(); }

}  // namespace

bool SrvSession::MayRead(int32_t db, int32_t recType) {
  return CheckUserRight(user_, {.op = Op::kFindRec, .db = db, .recType = recType});
}

bool SrvSession::MayCompare(int32_t db, int32_t field) {
  return user_.internalUser || service().MayCompareField(user_, db, field);
}

void SrvSession::Screen(int32_t db, int32_t recType, std::span<uint8_t> images) {
  if (!user_.internalUser) service().HidePasswords(user_, db, recType, images.data(), images.size());
}

ResultCode SrvSession::HandOut(int32_t db, int32_t recType, MallocBuffer& records, void** result, uint32_t* size) {
  if (!FitsInterface(records)) return kOutOfMemory;
  Screen(db, recType, records.bytes());
  if (size != nullptr) *size = static_cast<uint32_t>(records.size());
  *result = records.Release();
  return kOk;
}

ResultCode SrvSession::HandOutRelated(int32_t db, int32_t recType, uint32_t* size, void** related) {
  *size = 0;
  MallocBuffer lists;
  if (const ResultCode result = engine().ReadRecEx(db, recType, lists); result != kOk) return result;
  if (lists.data() == nullptr) return kOk;
  if (!FitsInterface(lists)) return kOutOfMemory;

  // The right was tested when the relation was made, but it may have been revoked since.
  for (std::span<uint8_t> rest = lists.bytes(); !rest.empty();) {
    const int32_t relatedDb = LoadUnaligned<int16_t>(rest.data());
    const int32_t relatedType = LoadUnaligned<uint16_t>(rest.data() + 2);
    const std::span<uint8_t> list = rest.subspan(kRelatedHeaderSize, LoadUnaligned<uint32_t>(rest.data() + 4));
    if (!MayRead(relatedDb, relatedType)) return kAccessDenied;
    Screen(relatedDb, relatedType, list);
    rest = rest.subspan(kRelatedHeaderSize + list.size());
  }
  *size = static_cast<uint32_t>(lists.size());
  *related = lists.Release();
  return kOk;
}

ResultCode SrvSession::ChangeRecord(Op op, int32_t db, int32_t recType, std::span<uint8_t> image) {
  if (!user_.internalUser && user_.Service() == nullptr) return kAccessDenied;

  // The privilege test and the triggers read the image as a record of its type.
  uint32_t size = 0;
  if (const ResultCode open = CheckDb(db); open != kOk) return open;
  if (const ResultCode result = engine().GetRecSize(db, recType, size); result != kOk) return result;
  if (image.size() != size) return kBadRecordSize;

  if (!IsJudgedByRow(db)) {
    if (!CheckUserRight(user_, {.op = op, .db = db, .recType = recType, .image = image.data()})) return kAccessDenied;
    return ChangeWithTriggers(op, db, recType, image, /*judgeRow=*/false);
  }

  // What is written must be what was judged, whatever the caller does to its image meanwhile.
  std::vector<uint8_t> copy(image.begin(), image.end());
  if (!CheckUserRight(user_, {.op = op, .db = db, .recType = recType, .image = copy.data()})) return kAccessDenied;
  ResultCode result = kOk;
  {
    const LinkPasswordSeal seal = service().SealLinkWrite(user_, op, db, recType, copy);
    result = ChangeWithTriggers(op, db, recType, copy, /*judgeRow=*/op != Op::kNewRec);
  }
  if (!std::ranges::equal(copy, image)) std::ranges::copy(copy, image.begin());
  return result;
}

bool SrvSession::IsJudgedByRow(int32_t db) const {
  return !user_.internalUser && !ServerAccess::IsSet() && engine().FindDbDesc(db)->GetDbName() == kSysDbName;
}

// The image of a modify or delete need not resemble the row that it hits. The row is judged before the table's write
// lock is taken (SYSDB is read without locks): inside the user's transaction a lock would stay to its end, so a write
// that is refused, or that finds no row, must take none. Once the lock is held the row is read again, and judged again
// if it has changed meanwhile. On success a transaction is active and holds the lock, so the judged row is the one that
// the write hits.
ResultCode SrvSession::JudgeStoredRow(Op op, int32_t db, int32_t recType, std::span<const uint8_t> image) {
  std::vector<uint8_t> stored(image.size());
  ResultCode result = engine().ReadWriteTarget(db, recType, image, stored);
  while (result == kOk) {
    const RightsRequest request{.op = op, .db = db, .recType = recType, .image = image.data(), .stored = stored.data()};
    if (!CheckUserRight(user_, request)) return kAccessDenied;
    const std::vector<uint8_t> judged = stored;
    result = engine().BeginImplicitTransaction();
    if (result == kOk) result = engine().EnsureLock(db, recType, DavTask::LockMode::kWrite);
    if (result == kOk) result = engine().ReadWriteTarget(db, recType, image, stored);
    if (result == kOk && stored == judged) return kOk;
  }
  return result;
}

ResultCode SrvSession::Write(Op op, int32_t db, int32_t recType, std::span<uint8_t> image, bool judgeRow) {
  const ScopeGuard abortUnlessWritten([this] { engine().EndImplicitTransaction(DavTask::TxEnd::kAbort); });
  if (const ResultCode result = judgeRow ? JudgeStoredRow(op, db, recType, image) : kOk; result != kOk) return result;
  // Here, after the triggers, what is checked is what is stored.
  if (ServiceSession* service = user_.Service(); service != nullptr && op != Op::kDelRec) {
    if (const ResultCode refusal = service->CheckStoredRow(user_, db, recType, image); refusal != kOk) return refusal;
  }
  if (op == Op::kNewRec) return engine().NewRec(db, recType, image);
  return op == Op::kModRec ? engine().ModRec(db, recType, image) : engine().DelRec(db, recType, image);
}

ResultCode SrvSession::ChangeWithTriggers(Op op, int32_t db, int32_t recType, std::span<uint8_t> image, bool judgeRow) {
  ServiceSession* service = user_.Service();
  const TriggerList triggers = service != nullptr ? service->CollectTriggers(user_, db, recType) : nullptr;
  if (triggers == nullptr) return NoteChange(Write(op, db, recType, image, judgeRow), op, db, recType, image.data());

  // No trigger fires for a change that is refused. Triggers run outside the implicit transaction, so the write judges
  // the row again.
  if (judgeRow) {
    const ScopeGuard unlock([this] { engine().EndImplicitTransaction(DavTask::TxEnd::kAbort); });
    if (const ResultCode result = JudgeStoredRow(op, db, recType, image); result != kOk) return result;
  }

  TriggerData data{};
  data.slot = user_.slot;
  data.db = db;
  data.recType = recType;
  data.length = static_cast<uint32_t>(image.size());
  data.record = image.data();

  const TriggerKinds kinds = TriggerKindsOf(op);
  service->FireTriggers(triggers, kinds.before, data);  // A failure is logged, but it is no veto.
  const std::optional<ResultCode> instead = service->FireTriggers(triggers, kinds.instead, data);
  const ResultCode result = instead ? *instead : Write(op, db, recType, image, judgeRow);
  NoteChange(result, op, db, recType, image.data());

  data.result = static_cast<int32_t>(result);
  const ResultCode after = service->FireTriggers(triggers, kinds.after, data).value_or(kOk);
  return after != kOk ? after : result;
}

ResultCode SrvSession::NoteChange(ResultCode result, Op op, int32_t db, int32_t recType, const void* image) {
  ServiceSession* service = user_.Service();
  if (result == kOk && service != nullptr) service->OnRecordHook(user_, op, db, recType, image);
  return result;
}

std::vector<SrvLockRequest> SrvSession::CollectBlobRecords(const SrvLockRequest* requests, uint32_t bytes) const {
  std::vector<SrvLockRequest> locks;
  std::vector<SrvLockRequest> blobLocks;
  for (const SrvLockRequest& request : std::span(requests, requests != nullptr ? bytes / sizeof *requests : 0)) {
    if (const InDbBlob* blob = user_.FindOpenBlob(request.db)) {
      blob->ForEachRecordType(blobLocks, request.mode);
    } else {
      locks.push_back(request);
    }
  }
  locks.insert(locks.end(), blobLocks.begin(), blobLocks.end());
  return locks;
}

// A database that is not open is left to the engine, which refuses to lock anything there. A mode that is neither
// read nor write is judged as the stronger, and then refused by the engine too.
bool SrvSession::MayLock(Op op, std::span<const SrvLockRequest> locks) {
  return std::ranges::all_of(locks, [&](const SrvLockRequest& lock) {
    if (engine().IsDbClosed(lock.db)) return true;
    const LockUse use = lock.mode == static_cast<char>(DavTask::LockMode::kRead) ? LockUse::kRead : LockUse::kWrite;
    return CheckUserRight(user_, {.op = op, .db = lock.db, .recType = lock.recType, .lock = use});
  });
}

}  // namespace keldb

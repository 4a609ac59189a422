// The session's share in a record request: rights before it, triggers around it, notices after it.

#include <cstring>
#include <string>

#include "server/blob/BlobFilePlace.h"
#include "server/services/DclModule.h"
#include "server/services/JobList.h"
#include "server/services/SequenceCache.h"
#include "server/services/ServiceSession.h"
#include "server/services/SysDb.h"
#include "server/services/TriggerTable.h"
#include "server/session/ErrorReport.h"
#include "server/task/DavTask.h"

namespace keldb {
namespace {

// The dictionary, when it is SYSDB's that is open under this number.
const DbStruct* AsSysDb(const SrvUserRecord& user, int32_t db) {
  const DbStruct* dictionary = OpenDictionary(user, db);
  return dictionary != nullptr && IsSysDb(*dictionary) ? dictionary : nullptr;
}

// The same, when the record type is SYSDB's table of users.
const DbStruct* AsUserTable(const SrvUserRecord& user, int32_t db, int32_t recType) {
  const DbStruct* dictionary = AsSysDb(user, db);
  return dictionary != nullptr && dictionary->GetRecordName(recType) == "DBUSER" ? dictionary : nullptr;
}

}  // namespace

bool ServiceSession::CheckRight(const SrvUserRecord& user, const RightsRequest& request) {
  return privileges_->CheckPrivilege(user, request);
}

void ServiceSession::HidePasswords(const SrvUserRecord& user, int32_t db, int32_t recType, void* images, size_t size) {
  if (const DbStruct* sysDb = AsSysDb(user, db); sysDb != nullptr && sysDb->GetRecordName(recType) == kLinkTable) {
    // The server's own accesses write a link as they give it, unsealed, so they read it as it is stored.
    if (ServerAccess::IsSet()) return;
    const bool maySee = privileges_->MaySeePasswords(user);
    const size_t imageSize = sysDb->GetRecordEntry(recType).imageSize();
    const std::span<uint8_t> all(static_cast<uint8_t*>(images), size);
    for (size_t start = 0; start + imageSize <= size; start += imageSize) {
      const std::span<uint8_t> password = LinkPasswordField(*sysDb, recType, all.subspan(start, imageSize));
      SetFieldText(password, maySee ? UnsealLinkPassword(FieldText(password)) : "");
    }
    return;
  }

  const DbStruct* sysDb = AsUserTable(user, db, recType);
  if (sysDb == nullptr || privileges_->MaySeePasswords(user)) return;

  const RecordEntry& record = sysDb->GetRecordEntry(recType);
  const FieldEntry& password = sysDb->GetFieldEntryByName("DBUSER", "PSW");
  const uint32_t idOffset = sysDb->GetFieldEntryByName("DBUSER", "USERID").imageOffset(record);
  for (size_t start = 0; start + record.imageSize() <= size; start += record.imageSize()) {
    uint8_t* image = static_cast<uint8_t*>(images) + start;
    if (std::memcmp(image + idOffset, &user.userId, sizeof user.userId) == 0) continue;
    std::memset(image + password.imageOffset(record), 0, static_cast<size_t>(password.length));
  }
}

ResultCode ServiceSession::CheckStoredRow(const SrvUserRecord& user, int32_t db, int32_t recType,
                                          std::span<const uint8_t> image) {
  const DbStruct* sysDb = OpenDictionary(user, db);
  if (sysDb == nullptr || !IsSysDb(*sysDb) || sysDb->GetRecordName(recType) != "FILEBLOBS") return kOk;

  const RecordEntry& record = sysDb->GetRecordEntry(recType);
  const FieldEntry& field = sysDb->GetFieldEntryByName("FILEBLOBS", "FB_FILENAME");
  const auto* text = reinterpret_cast<const char*>(image.data() + field.imageOffset(record));
  std::string path;
  return CheckBlobFile(std::string_view(text, strnlen(text, static_cast<size_t>(field.length))), user.slot,
                       BlobFileCheck::kWithDictionaries, path);
}

LinkPasswordSeal ServiceSession::SealLinkWrite(const SrvUserRecord& user, Op op, int32_t db, int32_t recType,
                                               std::span<uint8_t> image) {
  const DbStruct* sysDb = AsSysDb(user, db);
  const std::span<uint8_t> password =
      sysDb != nullptr ? LinkPasswordField(*sysDb, recType, image) : std::span<uint8_t>();
  if (password.empty() || (op != Op::kNewRec && op != Op::kModRec)) return {};
  if (op == Op::kNewRec || privileges_->MaySeePasswords(user)) {
    return {password, SealLinkPassword(FieldText(password))};
  }
  std::vector<uint8_t> stored(image.size());
  const bool found = user.engine->ReadWriteTarget(db, recType, image, stored) == kOk;
  return {password, found ? FieldText(LinkPasswordField(*sysDb, recType, stored)) : ""};
}

bool ServiceSession::MayCompareField(const SrvUserRecord& user, int32_t db, int32_t field) {
  const DbStruct* sysDb = AsSysDb(user, db);
  if (sysDb == nullptr) return true;
  const std::string& table = sysDb->GetRecordName(RecordTypeOfField(field));
  const std::string& name = sysDb->GetFieldName(field);
  const bool secret = (table == "DBUSER" && name == "PSW") || (table == kLinkTable && name == "DBL_PSW");
  return !secret || privileges_->MaySeePasswords(user);
}

TriggerList ServiceSession::CollectTriggers(const SrvUserRecord& user, int32_t db, int32_t recType) const {
  if (triggers_->IsEmpty()) return nullptr;
  const DbStruct* dictionary = OpenDictionary(user, db);
  if (dictionary == nullptr) return nullptr;
  return triggers_->CollectTriggers(dictionary->GetName(), dictionary->GetRecordName(recType));
}

std::optional<ResultCode> ServiceSession::FireTriggers(const TriggerList& triggers, TriggerKind kind,
                                                       TriggerData& data) {
  return triggers_->FireTriggers(slot_, triggers, kind, data);
}

ResultCode ServiceSession::FireUserTriggers(SrvSlot slot, TriggerKind kind) {
  TriggerData data{};
  data.slot = slot;
  data.db = -1;
  data.recType = -1;
  return FireTriggers(triggers_->CollectUserTriggers(), kind, data).value_or(kOk);
}

void ServiceSession::OnRecordHook(const SrvUserRecord& user, Op op, int32_t db, int32_t recType, const void* image) {
  const DbStruct* dictionary = OpenDictionary(user, db);
  if (dictionary == nullptr || !IsSysDb(*dictionary)) return;
  try {
    OnSysDbChange(user, op, dictionary->GetRecordName(recType), image);
  } catch (...) {
    ReportCurrentException(user.slot);  // The write itself has succeeded.
  }
}

// `table` is empty when all of SYSDB was emptied.
void ServiceSession::OnSysDbChange(const SrvUserRecord& user, Op op, std::string_view table, const void* image) {
  const auto touches = [&](auto... names) { return table.empty() || ((table == names) || ...); };
  uint32_t caches = 0;
  if (touches("DBUSER", "USERLINK", "SYSPRIVILEGS", "SYSPRIVILEGDICT", "TABLESPACE")) caches |= kPrivileges;
  if (user.slot != slot_) {
    if (touches("FILEBLOBS")) caches |= kFileBlobs;
    if (touches("JOBS")) caches |= kJobs;
    if (touches("SEQUENCIES")) {
      image == nullptr ? sequences_->Clear() : sequences_->AlterSequence(slot_, user.slot, op, image);
    }
  }

  if (user.engine->TransactionState() != DavTask::TxState::kActive) {
    Refresh(caches, slot_);
    return;
  }
  // Privileges and jobs change when the transaction commits. A blob file can be used by the very transaction that
  // registers it, and goes again if that aborts.
  uncommitted_[user.slot] |= caches;
  Refresh(caches & kFileBlobs, user.slot);
}

void ServiceSession::OnDictionaryChange() { privileges_->Invalidate(); }

void ServiceSession::OnEndTransaction(SrvSlot slot) {
  // The session's own transactions stay outside that of a job, which is still open.
  if (slot == slot_ && ServerAccess::IsSet()) return;
  Refresh(uncommitted_[slot].exchange(0), slot_);
}

void ServiceSession::Refresh(uint32_t caches, SrvSlot reader) {
  if ((caches & kPrivileges) != 0) privileges_->Invalidate();
  if ((caches & kJobs) != 0) jobs_->ReadJobs(slot_);
  if ((caches & kFileBlobs) != 0) fileBlobs_.Load(reader);
}

}  // namespace keldb

// The operations that the description carries out, once the table has resolved their names.
#include "tablelib/DavTable.h"
#include "tablelib/FunctionLoader.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"

namespace keldb {

int32_t DavTable::GetRecordSize() const { return CheckedDbDesc()->GetRecordSize(tableName_); }

int32_t DavTable::GetFieldSize(std::string_view field, bool textLength) const {
  return CheckedDbDesc()->GetFieldSize(tableName_, field, textLength);
}

std::vector<std::string> DavTable::GetFieldTexts(const std::vector<std::string>& fields) const {
  std::vector<std::string> names;
  names.reserve(fields.size());
  for (const std::string& field : fields) names.push_back(DictionaryName(field));
  return CheckedDbDesc()->GetFieldTexts(tableName_, names);
}

std::vector<FieldEntry> DavTable::GetRecordFields() const {
  return CheckedDbDesc()->RecordFieldsByName(tableName_, true);
}

std::string DavTable::CompoundKeyByFields(const std::vector<std::string>& fields) const {
  return CheckedDbDesc()->CompoundKeyByFields(tableName_, fields);
}

FieldSqlInfo DavTable::GetFieldFormat(int32_t fieldNumber) const { return CheckedDbDesc()->FieldFormat(fieldNumber); }

FieldSqlInfo DavTable::GetFieldFormat(std::string_view field) const {
  return CheckedDbDesc()->FieldFormatByName(tableName_, field);
}

void DavTable::SetKey(std::string_view key) { CheckedDbDesc()->DefineKey(tableName_, ResolveAlias(key)); }

std::string DavTable::GetKey() const {
  const std::string key = CheckedDbDesc()->GetDefinedKeyName(tableName_);
  return fields_.contains(key) ? AliasOf(key, IfMissing::kAnswer) : key;
}

std::string DavTable::GetPrimaryKeyName() const { return CheckedDbDesc()->GetPrimaryKeyName(tableName_); }

bool DavTable::SetPrimaryKey() { return CheckedDbDesc()->SetPrimaryKey(tableName_); }

bool DavTable::IsPrimaryKeyField(std::string_view field) const {
  return CheckedDbDesc()->IsPrimaryKeyField(tableName_, DictionaryName(field));
}

bool DavTable::IsUniqueKey(std::string_view field) const {
  return CheckedDbDesc()->IsUniqueKeyField(tableName_, ResolveAlias(field));
}

bool DavTable::IsCompoundKey(std::string_view field) const {
  return CheckedDbDesc()->IsCompoundKey(tableName_, ResolveAlias(field));
}

bool DavTable::KeyContainsField(std::string_view key, std::string_view field) const {
  return CheckedDbDesc()->KeyContainsField(tableName_, ResolveAlias(key), ResolveAlias(field));
}

std::vector<std::string> DavTable::GetCompoundKeyFieldNames(std::string_view key) const {
  return KnownNames(CheckedDbDesc()->CompoundKeyFieldNames(tableName_, ResolveAlias(key)));
}

std::vector<std::string> DavTable::GetKeyFieldNames(std::string_view key) const {
  return KnownNames(CheckedDbDesc()->GetKeyFieldNames(tableName_, ResolveAlias(key)));
}

bool DavTable::Move(Step direction, Step /*mode*/) { return CheckedDbDesc()->Move(direction, tableName_); }

bool DavTable::MoveByKey(Step direction, std::string_view key, Step /*mode*/) {
  return CheckedDbDesc()->MoveByKey(direction, key, tableName_);
}

bool DavTable::ReadCurrentRec(IfMissing ifMissing) { return CheckedDbDesc()->ReadCurrentRec(tableName_, ifMissing); }

bool DavTable::FindRec(Step /*mode*/) { return CheckedDbDesc()->FindRec(tableName_); }

bool DavTable::FindNext(Step /*mode*/) { return CheckedDbDesc()->FindNext(tableName_); }

bool DavTable::FindPrev(Step /*mode*/) { return CheckedDbDesc()->FindPrev(tableName_); }

bool DavTable::FindRecByKey(std::string_view key, Step /*mode*/) {
  return CheckedDbDesc()->FindRecByKey(tableName_, ResolveAlias(key));
}

bool DavTable::FindNextByKey(std::string_view key, Step /*mode*/) {
  return CheckedDbDesc()->FindNextByKey(tableName_, ResolveAlias(key));
}

bool DavTable::FindPrevByKey(std::string_view key, Step /*mode*/) {
  return CheckedDbDesc()->FindPrevByKey(tableName_, ResolveAlias(key));
}

bool DavTable::FindRecAdd(Step /*mode*/) { return CheckedDbDesc()->FindRecAdd(tableName_); }

bool DavTable::FindNextAdd(Step /*mode*/) { return CheckedDbDesc()->FindNextAdd(tableName_); }

bool DavTable::FindPrevAdd(Step /*mode*/) { return CheckedDbDesc()->FindPrevAdd(tableName_); }

bool DavTable::FindRecAddByKey(std::string_view key, Step /*mode*/) {
  return CheckedDbDesc()->FindRecAddByKey(tableName_, ResolveAlias(key));
}

bool DavTable::FindNextAddByKey(std::string_view key, Step /*mode*/) {
  return CheckedDbDesc()->FindNextAddByKey(tableName_, ResolveAlias(key));
}

bool DavTable::FindPrevAddByKey(std::string_view key, Step /*mode*/) {
  return CheckedDbDesc()->FindPrevAddByKey(tableName_, ResolveAlias(key));
}

bool DavTable::FindList(std::string_view field, Step position) {
  return CheckedDbDesc()->FindList(tableName_, ResolveAlias(field), position);
}

bool DavTable::FindListOr(std::string_view field, Step position) {
  return CheckedDbDesc()->FindListOr(tableName_, ResolveAlias(field), position);
}

bool DavTable::FindGreater(std::string_view field, Step position) {
  return CheckedDbDesc()->FindGreater(tableName_, ResolveAlias(field), position);
}

bool DavTable::FindLess(std::string_view field, Step position) {
  return CheckedDbDesc()->FindLess(tableName_, ResolveAlias(field), position);
}

bool DavTable::FindNotEqual(std::string_view field, Step position) {
  return CheckedDbDesc()->FindNotEqual(tableName_, ResolveAlias(field), position);
}

bool DavTable::FindBetween(std::string_view field, Step position) {
  return CheckedDbDesc()->FindBetween(tableName_, ResolveAlias(field), position);
}

bool DavTable::FindListAdd(std::string_view field) {
  return CheckedDbDesc()->FindListAdd(tableName_, ResolveAlias(field));
}

bool DavTable::FindListOrAdd(std::string_view field) {
  return CheckedDbDesc()->FindListOrAdd(tableName_, ResolveAlias(field));
}

bool DavTable::FindGreaterAdd(std::string_view field) {
  return CheckedDbDesc()->FindGreaterAdd(tableName_, ResolveAlias(field));
}

bool DavTable::FindLessAdd(std::string_view field) {
  return CheckedDbDesc()->FindLessAdd(tableName_, ResolveAlias(field));
}

bool DavTable::FindNotEqualAdd(std::string_view field) {
  return CheckedDbDesc()->FindNotEqualAdd(tableName_, ResolveAlias(field));
}

bool DavTable::FindBetweenAdd(std::string_view field) {
  return CheckedDbDesc()->FindBetweenAdd(tableName_, ResolveAlias(field));
}

void DavTable::ResetList() { CheckedDbDesc()->ResetList(tableName_); }

bool DavTable::ClearBuffer() { return CheckedDbDesc()->ClearRecordBuffer(tableName_); }

bool DavTable::ListClear() { return CheckedDbDesc()->ListClear(tableName_); }

int32_t DavTable::ListCount() const { return CheckedDbDesc()->ListCount(tableName_); }

bool DavTable::IsListEmpty() const { return ListCount() == 0; }

int32_t DavTable::ListPos() const { return CheckedDbDesc()->ListPos(tableName_); }

bool DavTable::ListNext() { return CheckedDbDesc()->ListNext(tableName_); }

bool DavTable::ListMove(Step step, Step /*mode*/) { return CheckedDbDesc()->ListMove(step, tableName_); }

bool DavTable::ListGo(int32_t index) { return CheckedDbDesc()->ListGo(tableName_, index); }

bool DavTable::ListGoAt(int32_t index, Step /*mode*/) { return ListGo(index); }

bool DavTable::ListUpdate(IfMissing ifMissing) { return CheckedDbDesc()->ListUpdate(tableName_, ifMissing); }

bool DavTable::ListDelete() { return CheckedDbDesc()->ListDelete(tableName_); }

bool DavTable::ListDeleteAt(int32_t index) { return CheckedDbDesc()->ListDeleteAt(tableName_, index); }

bool DavTable::ListFind(std::string_view field, std::string_view value, int32_t start) {
  return CheckedDbDesc()->ListFind(tableName_, DictionaryName(field), value, start);
}

int32_t DavTable::ListFindIndex(std::string_view field, std::string_view value, int32_t start) {
  return CheckedDbDesc()->ListFindIndex(tableName_, DictionaryName(field), value, start);
}

int32_t DavTable::ListFindDelete(std::string_view field, std::string_view value, int32_t start) {
  return CheckedDbDesc()->ListFindDelete(tableName_, DictionaryName(field), value, start);
}

void DavTable::ListDeleteAll(std::string_view field, std::string_view value, int32_t start) {
  CheckedDbDesc()->ListDeleteAll(tableName_, DictionaryName(field), value, start);
}

bool DavTable::ListFindWhere(const FieldConditions& conditions, int32_t start) {
  return CheckedDbDesc()->ListFindWhere(tableName_, ResolveConditions(conditions), start);
}

int32_t DavTable::ListFindWhereIndex(const FieldConditions& conditions, int32_t start) {
  return CheckedDbDesc()->ListFindWhereIndex(tableName_, ResolveConditions(conditions), start);
}

void DavTable::ListSort(std::string_view field, SortOrder order, SortScope /*scope*/) {
  CheckedDbDesc()->ListSort(tableName_, DictionaryName(field), order);
}

std::string DavTable::GetSortField() const { return CheckedDbDesc()->GetSortField(tableName_); }

std::string DavTable::ListAggregate(std::string_view field, Aggregate kind) {
  return CheckedDbDesc()->ListAggregate(tableName_, DictionaryName(field), kind);
}

void DavTable::ListAppendBuffer() { CheckedDbDesc()->ListAppendBuffer(tableName_); }

bool DavTable::ListAppendValues(std::string_view field, const std::vector<std::string>& values) {
  return CheckedDbDesc()->ListAppendValues(tableName_, field, values);
}

bool DavTable::ListAppendColumns(const FieldColumns& columns) {
  return CheckedDbDesc()->ListAppendColumns(tableName_, columns);
}

std::optional<Bytes> DavTable::CopyRecordList() const { return CheckedDbDesc()->CopyRecordList(tableName_); }

void DavTable::SetRecordList(ByteView records) { CheckedDbDesc()->SetRecordList(tableName_, records); }

void DavTable::NewRec() { CheckedDbDesc()->NewRec(tableName_); }

bool DavTable::ModRec(IfMissing ifMissing) { return CheckedDbDesc()->ModRec(tableName_, ifMissing); }

bool DavTable::DelRec(IfMissing ifMissing) { return CheckedDbDesc()->DelRec(tableName_, ifMissing); }

void DavTable::Truncate() { CheckedDbDesc()->TruncateFile(tableName_); }

bool DavTable::WriteBack() { Throw(kFunctionUnavailable); }

int32_t DavTable::GetNextId() { return CheckedDbDesc()->GetNextId(idSequenceName_); }

int32_t DavTable::GetCount() const { return CheckedDbDesc()->GetCount(tableName_); }

bool DavTable::LockRecord(int32_t record, std::string& owner) const {
  return CheckedDbDesc()->LockRecord(tableName_, record, owner);
}

bool DavTable::UnlockRecord(int32_t record) const { return CheckedDbDesc()->UnlockRecord(tableName_, record); }

bool DavTable::WhoMadeLock(int32_t record, std::string& owner) const {
  return CheckedDbDesc()->WhoMadeLock(tableName_, record, owner);
}

bool DavTable::BeginTransaction(const std::string& name, IfActive ifActive) const {
  return CheckedDbDesc()->BeginTransaction(name, ifActive);
}

void DavTable::EndTransaction(TransactionEnd end) const { CheckedDbDesc()->EndTransaction(end); }

void DavTable::WithWriteLock(const std::function<void()>& work) const {
  const SrvSlot user = CheckedDbDesc()->GetUserHandle();
  BeginTransaction(tableName_, IfActive::kThrow);
  ScopeGuard rollback(
      [user] { ServerFunctions().pfEndTransaction(user, static_cast<uint32_t>(TransactionEnd::kRollback)); });
  const SrvLockRequest lock = {CheckedDbDesc()->GetDbNumber(), recordId(), 'w'};
  ThrowIfFailed(ServerFunctions().pfAddToTransaction(user, sizeof lock, &lock), tableName_);
  work();
  rollback.Dismiss();
  EndTransaction(TransactionEnd::kCommit);
}

const TableOptions& DavTable::GetTableOptions() const { return CheckedDbDesc()->GetTableOptions(tableName_); }

void DavTable::SetTableOptions(const TableOptions& options) { CheckedDbDesc()->SetTableOptions(tableName_, options); }

void DavTable::AddTableOption(TableOption option) { CheckedDbDesc()->AddTableOption(tableName_, option); }

void DavTable::RemoveTableOption(TableOption option) { CheckedDbDesc()->RemoveTableOption(tableName_, option); }

}  // namespace keldb

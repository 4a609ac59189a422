// The questions that the dictionary answers.
#include "tablelib/DbDesc.h"
#include "utils/error/KelExcept.h"

namespace keldb {

int32_t DbDesc::GetDbNumber() const { return dictionary_->GetDbNumber(); }

const std::string& DbDesc::GetDbName() const { return dictionary_->GetName(); }

DictionaryHeader DbDesc::GetDbHeader() const { return dictionary_->GetHeader(); }

const KelCountryTable& DbDesc::GetCountryTable() const { return *dictionary_->GetCountryTable(); }

int32_t DbDesc::RecordIdByName(std::string_view table) const { return dictionary_->FindRecordCode(table); }

int32_t DbDesc::RecordIdOrThrow(std::string_view table, SourceLocation where) const {
  const int32_t id = RecordIdByName(table);
  if (id == -1) Throw({kTableUnavailable, where}, table);
  return id;
}

std::string DbDesc::RecordNameById(int32_t recordId) const { return dictionary_->GetRecordName(recordId); }

RecordEntry DbDesc::RecordDesc(int32_t recordId) const { return dictionary_->GetRecordEntry(recordId); }

RecordEntry DbDesc::RecordDescByIndex(int16_t index) const { return dictionary_->GetRecordEntryByIndex(index); }

RecordEntry DbDesc::RecordDescByName(std::string_view table) const {
  const int32_t id = RecordIdByName(table);
  if (id == -1) Throw<KelExceptBaseArg>(kTableUnavailable, table);
  return RecordDesc(id);
}

int32_t DbDesc::GetRecordSize(std::string_view table) const {
  return static_cast<int32_t>(RecordDescByName(table).imageSize());
}

int32_t DbDesc::FieldNumberByName(std::string_view table, std::string_view field) const {
  return dictionary_->FindFieldCode(table, field);
}

int32_t DbDesc::FieldNumberOrThrow(std::string_view table, std::string_view field, SourceLocation where) const {
  const int32_t number = FieldNumberByName(table, field);
  if (number == -1) Throw({kFieldUnavailable, where}, table, field);
  return number;
}

std::string DbDesc::FieldNameByNumber(int32_t fieldNumber, std::string* table) const {
  return dictionary_->GetFieldName(fieldNumber, table);
}

std::pair<int32_t, int32_t> DbDesc::FieldRef(std::string_view table, std::string_view field) const {
  return {RecordIdOrThrow(table), FieldNumberOrThrow(table, field)};
}

FieldEntry DbDesc::FieldDesc(int32_t fieldNumber) const { return dictionary_->GetFieldEntry(fieldNumber); }

FieldEntry DbDesc::FieldEntryByIndex(int16_t index) const { return dictionary_->GetFieldEntryByIndex(index); }

FieldEntry DbDesc::FieldDescByName(std::string_view table, std::string_view field) const {
  return dictionary_->GetFieldEntryByName(table, field);
}

FieldSqlInfo DbDesc::FieldFormat(int32_t fieldNumber) const { return dictionary_->GetFieldSqlInfo(fieldNumber); }

FieldSqlInfo DbDesc::FieldFormatByName(std::string_view table, std::string_view field) const {
  return dictionary_->GetFieldSqlInfoByName(table, field);
}

int32_t DbDesc::GetFieldSize(std::string_view table, std::string_view field, bool textLength) const {
  return static_cast<int32_t>(dictionary_->GetFieldSize(table, field, textLength));
}

int32_t DbDesc::FieldOffsetInRecord(std::string_view table, std::string_view field) const {
  const auto [recordId, fieldNumber] = FieldRef(table, field);
  return FieldDesc(fieldNumber).position - RecordDesc(recordId).dataOffset;
}

std::string DbDesc::FieldTypeName(FieldType type) { return std::string(DbStruct::FieldTypeName(type)); }

// For an unknown number the dictionary lists nothing, where a description raises. Asking for the entry first does that.

std::vector<FieldEntry> DbDesc::RecordFieldsById(int32_t recordId, bool structural) const {
  RecordDesc(recordId);
  return dictionary_->GetRecordFields(recordId, structural);
}

std::vector<FieldEntry> DbDesc::RecordFieldsByName(std::string_view table, bool structural) const {
  return RecordFieldsById(RecordIdByName(table), structural);
}

std::vector<std::string> DbDesc::RecordFieldNamesById(int32_t recordId, bool structural) const {
  RecordDesc(recordId);
  return dictionary_->GetRecordFieldNames(recordId, structural);
}

std::vector<std::string> DbDesc::RecordFieldNamesByName(std::string_view table, bool structural) const {
  return RecordFieldNamesById(RecordIdByName(table), structural);
}

int32_t DbDesc::PrimaryKeyField(int32_t recordId) const {
  RecordDesc(recordId);
  return dictionary_->GetUniqueKeyField(recordId);
}

std::vector<KeyEntry> DbDesc::CompoundKeyFields(int32_t keyField) const {
  FieldDesc(keyField);
  const std::span<const KeyEntry> components = dictionary_->GetCompoundKeyFields(keyField);
  return {components.begin(), components.end()};
}

std::vector<FieldEntry> DbDesc::CompoundKeyComponentDescs(int32_t keyField) const {
  FieldDesc(keyField);
  return dictionary_->GetCompoundKeyInfo(keyField);
}

std::vector<std::string> DbDesc::CompoundKeyComponentNames(int32_t keyField) const {
  FieldDesc(keyField);
  return dictionary_->GetCompoundKeyFieldNames(keyField);
}

FileEntry DbDesc::GetFileEntry(int16_t index) const { return dictionary_->GetFileEntry(index); }

const std::vector<FileEntry>& DbDesc::GetFileTable() const { return dictionary_->GetFileTable(); }

const std::vector<RecordEntry>& DbDesc::RecordTable() const { return dictionary_->GetRecordTable(); }

const std::vector<FieldEntry>& DbDesc::FieldTable() const { return dictionary_->GetFieldTable(); }

const std::vector<std::string>& DbDesc::RecordNameList() const { return dictionary_->GetRecordNames(); }

const std::vector<std::string>& DbDesc::FieldNameList() const { return dictionary_->GetFieldNames(); }

int32_t DbDesc::FindFileBlobAlias(std::string_view alias, IfMissing ifMissing) const {
  return dictionary_->FindFileBlobAlias(alias, ifMissing == IfMissing::kThrow);
}

int32_t DbDesc::PrimaryKeyFieldByName(std::string_view table) const { return PrimaryKeyField(RecordIdByName(table)); }

std::string DbDesc::GetPrimaryKeyName(std::string_view table) const {
  return FieldNameByNumber(PrimaryKeyFieldByName(table));
}

FieldEntry DbDesc::PrimaryKeyDesc(std::string_view table) const { return FieldDesc(PrimaryKeyFieldByName(table)); }

bool DbDesc::IsPrimaryKeyField(std::string_view table, std::string_view field) const {
  const int32_t key = PrimaryKeyFieldByName(table);
  return IsCompoundKeyField(key) ? KeyContainsField(key, field) : FieldNameByNumber(key) == field;
}

bool DbDesc::IsUniqueKeyField(std::string_view table, std::string_view field) const {
  return dictionary_->IsUniqueKey(table, field);
}

bool DbDesc::IsCompoundKey(std::string_view table, std::string_view field) const {
  return dictionary_->IsCompoundKeyByName(table, field);
}

bool DbDesc::IsCompoundKeyField(int32_t fieldNumber) const { return dictionary_->IsCompoundKey(fieldNumber); }

bool DbDesc::KeyContainsField(int32_t keyField, std::string_view field) const {
  return dictionary_->CompoundKeyContains(keyField, field);
}

bool DbDesc::KeyContainsField(std::string_view table, std::string_view key, std::string_view field) const {
  return dictionary_->CompoundKeyContainsByName(table, key, field);
}

std::vector<std::string> DbDesc::CompoundKeyFieldNames(std::string_view table, std::string_view key) const {
  return dictionary_->GetCompoundKeyFieldNamesByName(table, key);
}

std::vector<std::string> DbDesc::GetKeyFieldNames(std::string_view table, std::string_view key) const {
  const int32_t number = FieldNumberByName(table, key);
  if (IsCompoundKeyField(number)) return CompoundKeyComponentNames(number);
  return {std::string(key)};
}

std::string DbDesc::CompoundKeyByFields(std::string_view table, const std::vector<std::string>& fields) const {
  return dictionary_->FindCompoundKey(table, fields);
}

}  // namespace keldb

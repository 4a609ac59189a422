#include "dictionary/DbStruct.h"

#include <algorithm>

#include "utils/error/KelExcept.h"
#include "utils/file/DatabaseFiles.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

constexpr int32_t kUnknown = -1;

template <class Table>
bool HasIndex(const Table& table, int64_t index) {
  return index >= 0 && index < std::ssize(table);
}

int64_t RecordIndex(int32_t recordType) { return int64_t{recordType} - kFirstRecordType; }

const std::string& NoName() {
  static const std::string kEmpty;
  return kEmpty;
}

}  // namespace

uint32_t DbStruct::Clear() {
  const KelCountryTable* table = countryTable_;
  *this = DbStruct();
  countryTable_ = table;
  return kOk;
}

const KelCountryTable* DbStruct::GetCountryTable() const {
  if (countryTable_ == nullptr) Throw(kBadPointer, "GetCountryTable::CTableP ");
  return countryTable_;
}

const FileEntry& DbStruct::GetFileEntry(int32_t index) const {
  if (!HasIndex(files_, index)) Throw(kDataFileUnavailable, name_ + " ID: " + std::to_string(index));
  return files_[index];
}

const RecordEntry& DbStruct::GetRecordEntryByIndex(int32_t index) const {
  if (!HasIndex(records_, index)) Throw(kTableUnavailable, name_ + " offset: " + std::to_string(index));
  return records_[index];
}

const RecordEntry& DbStruct::GetRecordEntry(int32_t recordType) const {
  return GetRecordEntryByIndex(static_cast<int32_t>(RecordIndex(recordType)));
}

int32_t DbStruct::FieldIndex(int32_t field) const {
  const int32_t record = field / kFieldsPerRecord;
  if (field < 0 || !HasIndex(records_, record)) return kUnknown;
  const int32_t index = records_[record].firstField + field % kFieldsPerRecord;
  return HasIndex(fields_, index) ? index : kUnknown;
}

const FieldEntry& DbStruct::GetFieldEntry(int32_t field) const {
  const int32_t index = FieldIndex(field);
  if (index == kUnknown) Throw(kFieldUnavailable, name_ + ".fld: " + std::to_string(field));
  return fields_[index];
}

const FieldEntry& DbStruct::GetFieldEntryByIndex(int32_t index) const {
  if (!HasIndex(fields_, index)) Throw(kFieldUnavailable, name_ + ".fldoffset: " + std::to_string(index));
  return fields_[index];
}

const FieldSqlInfo& DbStruct::GetFieldSqlInfo(int32_t field) const {
  if (!HasIndex(records_, field / kFieldsPerRecord)) Throw(kFieldUnavailable, name_ + ".fld: " + std::to_string(field));
  const int32_t index = FieldIndex(field);
  if (index == kUnknown) Throw(kFieldUnavailable);
  return fieldSqlInfo_[index];
}

const std::string& DbStruct::GetRecordName(int32_t recordType) const {
  return HasIndex(records_, RecordIndex(recordType)) ? recordNames_[RecordIndex(recordType)] : NoName();
}

const std::string& DbStruct::GetFieldName(int32_t field, std::string* recordName) const {
  const int32_t index = FieldIndex(field);
  if (index == kUnknown) return NoName();
  if (recordName != nullptr) *recordName = recordNames_[field / kFieldsPerRecord];
  return fieldNames_[index];
}

bool DbStruct::HasField(int32_t recordType, int32_t field) const {
  const int32_t index = FieldIndex(field);
  return index != kUnknown && RecordTypeOfField(field) == recordType &&
         fields_[index].record == RecordIndex(recordType);
}

void DbStruct::IndexNames() {
  fieldsByName_.resize(records_.size());
  for (int32_t record = 0; HasIndex(records_, record); ++record) {
    recordsByName_.Add(recordNames_[record], kFirstRecordType + record);
    const int32_t first = records_[record].firstField;
    for (int32_t index = first; HasIndex(fields_, index) && fields_[index].record == record; ++index) {
      fieldsByName_[record].Add(fieldNames_[index], record * kFieldsPerRecord + index - first);
    }
  }
}

int32_t DbStruct::FindRecordCode(std::string_view record) const { return recordsByName_.Find(record); }

int32_t DbStruct::FindFieldCode(std::string_view record, std::string_view field) const {
  const int32_t recordType = FindRecordCode(record);
  return recordType == kUnknown ? kUnknown : fieldsByName_[RecordIndex(recordType)].Find(field);
}

const RecordEntry& DbStruct::GetRecordEntryByName(std::string_view record) const {
  return GetRecordEntry(FindRecordCode(record));
}

const FieldEntry& DbStruct::GetFieldEntryByName(std::string_view record, std::string_view field) const {
  const int32_t code = FindFieldCode(record, field);
  if (code == kUnknown) Throw(kFieldUnavailable, record, field);
  return GetFieldEntry(code);
}

const FieldSqlInfo& DbStruct::GetFieldSqlInfoByName(std::string_view record, std::string_view field) const {
  const int32_t code = FindFieldCode(record, field);
  if (code == kUnknown) Throw(kFieldUnavailable, record, field);
  return GetFieldSqlInfo(code);
}

int32_t DbStruct::RecordCodeOrThrow(std::string_view record, const KelSourcePos& position) const {
  const int32_t code = FindRecordCode(record);
  if (code == kUnknown) throw DbDescError(kTableUnavailable, position, StrVector(record));
  return code;
}

int32_t DbStruct::FieldCodeOrThrow(std::string_view record, std::string_view field,
                                   const KelSourcePos& position) const {
  const int32_t code = FindFieldCode(record, field);
  if (code == kUnknown) throw DbDescError(kFieldUnavailable, position, StrVector(record, field));
  return code;
}

std::pair<int32_t, int32_t> DbStruct::CodesOrThrow(std::string_view record, std::string_view field,
                                                   const KelSourcePos& position) const {
  const int32_t recordType = RecordCodeOrThrow(record, position);
  return {recordType, FieldCodeOrThrow(record, field, position)};
}

int32_t DbStruct::FindFileBlobAlias(std::string_view alias, bool throwOnError) const {
  const auto found = fileBlobAliases_.find(ToUpper(alias));
  if (found != fileBlobAliases_.end()) return found->second;
  if (throwOnError) Throw(kFieldUnavailable, "SYS.FILEBLOBS.FB_ALIAS: " + std::string(alias));
  return kUnknown;
}

std::span<const FieldEntry> DbStruct::FieldsOf(int32_t recordType) const {
  const int64_t owner = RecordIndex(recordType);
  if (!HasIndex(records_, owner)) return {};
  const auto first = fields_.begin() + records_[owner].firstField;
  return {first, std::find_if(first + records_[owner].fieldCount, fields_.end(),
                              [&](const FieldEntry& field) { return field.record != owner; })};
}

std::vector<FieldEntry> DbStruct::GetRecordFields(int32_t recordType, bool all) const {
  std::vector<FieldEntry> entries;
  for (const FieldEntry& field : FieldsOf(recordType)) {
    if (all || field.hasValue()) entries.push_back(field);
  }
  return entries;
}

std::vector<std::string> DbStruct::GetRecordFieldNames(int32_t recordType, bool all) const {
  std::vector<std::string> names;
  for (const FieldEntry& field : FieldsOf(recordType)) {
    if (all || field.hasValue()) names.push_back(fieldNames_[&field - fields_.data()]);
  }
  return names;
}

std::vector<FieldEntry> DbStruct::GetRecordFieldsByName(std::string_view record, bool all) const {
  return GetRecordFields(FindRecordCode(record), all);
}

std::vector<std::string> DbStruct::GetRecordFieldNamesByName(std::string_view record, bool all) const {
  return GetRecordFieldNames(FindRecordCode(record), all);
}

uint32_t DbStruct::GetRecordSize(std::string_view record) const { return GetRecordEntryByName(record).imageSize(); }

uint32_t DbStruct::GetFieldSize(std::string_view record, std::string_view field, bool textLength) const {
  const FieldEntry& entry = GetFieldEntryByName(record, field);
  return textLength && entry.isText() ? entry.length - 1 : entry.length;
}

int32_t DbStruct::GetUniqueKeyField(int32_t recordType) const {
  const auto fields = FieldsOf(recordType);
  const auto found = std::ranges::find(fields, KeyKind::kUnique, &FieldEntry::keyKind);
  if (found == fields.end()) return kUnknown;
  return found->record * kFieldsPerRecord + static_cast<int32_t>(found - fields.begin());
}

int32_t DbStruct::GetUniqueKeyFieldByName(std::string_view record) const {
  return GetUniqueKeyField(FindRecordCode(record));
}

const FieldEntry& DbStruct::GetUniqueKeyFieldEntry(std::string_view record) const {
  return GetFieldEntry(GetUniqueKeyFieldByName(record));
}

bool DbStruct::IsUniqueKey(std::string_view record, std::string_view field) const {
  return !field.empty() && GetFieldEntryByName(record, field).keyKind == KeyKind::kUnique;
}

bool DbStruct::IsScrambledText(int32_t field) const {
  return EqualsNoCase(name_, kSysDbName) && GetRecordName(RecordTypeOfField(field)) == "DBUSER" &&
         GetFieldName(field) == "NAME";
}

std::string_view DbStruct::FieldTypeName(FieldType type) {
  switch (type) {
    case FieldType::kFloat:
      return "DB_FLOAT";
    case FieldType::kDouble:
      return "DB_DOUBLE";
    case FieldType::kChar:
      return "DB_CHARACTER";
    case FieldType::kShort:
      return "DB_SHORTINT";
    case FieldType::kInt:
      return "DB_REGINT";
    case FieldType::kLong:
      return "DB_LONGINT";
    case FieldType::kAddress:
      return "DB_DBADDR";
    case FieldType::kGroup:
      return "DB_GROUPED";
    case FieldType::kCompoundKey:
      return "DB_COMKEY";
  }
  return {};
}

std::span<const KeyEntry> DbStruct::GetCompoundKeyFields(int32_t field) const {
  const int32_t index = FieldIndex(field);
  if (index == kUnknown || fields_[index].type != FieldType::kCompoundKey) return {};
  const auto first = keys_.begin() + fields_[index].position;
  return {first, std::find_if(first, keys_.end(), [&](const KeyEntry& part) { return part.keyField != index; })};
}

std::vector<FieldEntry> DbStruct::GetCompoundKeyInfo(int32_t field) const {
  std::vector<FieldEntry> entries;
  for (const KeyEntry& part : GetCompoundKeyFields(field)) entries.push_back(fields_[part.field]);
  return entries;
}

std::vector<std::string> DbStruct::GetCompoundKeyFieldNames(int32_t field) const {
  std::vector<std::string> names;
  for (const KeyEntry& part : GetCompoundKeyFields(field)) names.push_back(fieldNames_[part.field]);
  return names;
}

std::vector<std::string> DbStruct::GetCompoundKeyFieldNamesByName(std::string_view record, std::string_view key) const {
  const int32_t code = FindFieldCode(record, key);
  if (code == kUnknown) Throw(kFieldUnavailable, record, key);
  return GetCompoundKeyFieldNames(code);
}

bool DbStruct::IsCompoundKey(int32_t field) const { return GetFieldEntry(field).type == FieldType::kCompoundKey; }

bool DbStruct::IsCompoundKeyByName(std::string_view record, std::string_view field) const {
  return GetFieldEntryByName(record, field).type == FieldType::kCompoundKey;
}

bool DbStruct::CompoundKeyContains(int32_t key, std::string_view field) const {
  return IsCompoundKey(key) && std::ranges::any_of(GetCompoundKeyFields(key), [&](const KeyEntry& part) {
           return fieldNames_[part.field] == field;
         });
}

bool DbStruct::CompoundKeyContainsByName(std::string_view record, std::string_view key, std::string_view field) const {
  const int32_t code = FindFieldCode(record, key);
  return code != kUnknown && CompoundKeyContains(code, ToUpper(field));
}

std::vector<std::string> DbStruct::GetKeyFieldNames(std::string_view record, std::string_view field) const {
  const int32_t code = FindFieldCode(record, field);
  if (IsCompoundKey(code)) return GetCompoundKeyFieldNames(code);
  return {GetFieldName(code)};
}

std::string DbStruct::FindCompoundKey(std::string_view record, const std::vector<std::string>& fields) const {
  const auto entries = FieldsOf(FindRecordCode(record));
  for (int32_t position = 0; position < std::ssize(entries); ++position) {
    if (entries[position].type != FieldType::kCompoundKey) continue;
    const int32_t key = entries[position].record * kFieldsPerRecord + position;
    const auto inKey = [&](const std::string& field) { return CompoundKeyContains(key, ToUpper(field)); };
    if (GetCompoundKeyFields(key).size() == fields.size() && std::ranges::all_of(fields, inKey)) {
      return GetFieldName(key);
    }
  }
  return {};
}

}  // namespace keldb

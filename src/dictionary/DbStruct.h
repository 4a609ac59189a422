#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/Entries.h"
#include "dictionary/NameIndex.h"
#include "utils/error/KelExceptBase.h"

namespace keldb {

class DbDesc;
class KelCountryTable;

// The dictionary of one tablespace: the place where names become numbers.
//
// Names are matched without regard to case. Lookups named Get... throw DbDescError 2001 (file), 2002 (record type) or
// 2003 (field) unless they say otherwise; those named Find... answer -1 or an empty text. References stay valid until
// the next load. A loaded structure is only read, so any number of threads may ask it at once.
class DbStruct {
 public:
  // Loading and storing.

  // Empties everything but the pointer to the character table. Answers 0.
  uint32_t Clear();
  // Replaces the content by the image's. Images come from clients, so every count, index, offset and file name is
  // checked: a bad image throws DbDescError 10065 and changes nothing.
  void FromImage(std::string_view image);
  // FromImage, then takes the number and the name in capitals. Answers 0.
  uint32_t LoadImage(std::string_view image, std::string_view name, int32_t dbNumber);
  // FromImage of a file, then takes the number and the name as given. Answers 0, 10011 (unreadable) or 10016.
  uint32_t LoadFile(std::string_view path, std::string_view name, int32_t dbNumber);
  // The image of the content; the names of sets are not kept.
  std::string ToImage() const;
  // Replaces the file `directory` + name + ".dbd" atomically. Answers 0 or 10006.
  uint32_t WriteDbd(std::string_view directory) const;
  // Takes the SQL descriptions and the file-blob aliases from the tables of `catalog`, the system database; does
  // nothing when that is null. Defined in the table library, through which it reads.
  void LoadCatalog(int32_t dbNumber, DbDesc* catalog);

  // Plain access.

  const DictionaryHeader& GetHeader() const { return header_; }
  int32_t GetDbNumber() const { return dbNumber_; }
  void SetDbNumber(int32_t dbNumber) { dbNumber_ = dbNumber; }
  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::vector<FileEntry>& GetFileTable() const { return files_; }
  const std::vector<RecordEntry>& GetRecordTable() const { return records_; }
  const std::vector<FieldEntry>& GetFieldTable() const { return fields_; }
  const std::vector<std::string>& GetRecordNames() const { return recordNames_; }
  const std::vector<std::string>& GetFieldNames() const { return fieldNames_; }

  // The table is not owned. Asking for one that was never set throws DbDescError 10050.
  void SetCountryTable(const KelCountryTable* table) { countryTable_ = table; }
  const KelCountryTable* GetCountryTable() const;

  // Lookups by index and number.

  const FileEntry& GetFileEntry(int32_t index) const;
  const RecordEntry& GetRecordEntryByIndex(int32_t index) const;
  const RecordEntry& GetRecordEntry(int32_t recordType) const;
  // Only the whole field table bounds the position: one past a record's last field is the next record's first.
  const FieldEntry& GetFieldEntry(int32_t field) const;
  const FieldEntry& GetFieldEntryByIndex(int32_t index) const;
  const FieldSqlInfo& GetFieldSqlInfo(int32_t field) const;
  // Empty for an unknown number, and `recordName` is then left alone.
  const std::string& GetRecordName(int32_t recordType) const;
  const std::string& GetFieldName(int32_t field, std::string* recordName = nullptr) const;
  // Whether `field` is one of the record type's own fields or compound keys.
  bool HasField(int32_t recordType, int32_t field) const;

  // Lookups by name.

  int32_t FindRecordCode(std::string_view record) const;
  int32_t FindFieldCode(std::string_view record, std::string_view field) const;
  const RecordEntry& GetRecordEntryByName(std::string_view record) const;
  const FieldEntry& GetFieldEntryByName(std::string_view record, std::string_view field) const;
  const FieldSqlInfo& GetFieldSqlInfoByName(std::string_view record, std::string_view field) const;
  // These throw as from the caller's `position`. The pair is {record type, field}.
  int32_t RecordCodeOrThrow(std::string_view record, const KelSourcePos& position) const;
  int32_t FieldCodeOrThrow(std::string_view record, std::string_view field, const KelSourcePos& position) const;
  std::pair<int32_t, int32_t> CodesOrThrow(std::string_view record, std::string_view field,
                                           const KelSourcePos& position) const;
  // The file blob's id. An unknown alias is -1, or with `throwOnError` DbDescError 2003.
  int32_t FindFileBlobAlias(std::string_view alias, bool throwOnError) const;

  // Records and their fields. The lists are empty for an unknown record type, and hold groups and compound keys only
  // with `all`.

  std::vector<FieldEntry> GetRecordFields(int32_t recordType, bool all) const;
  std::vector<std::string> GetRecordFieldNames(int32_t recordType, bool all) const;
  std::vector<FieldEntry> GetRecordFieldsByName(std::string_view record, bool all) const;
  std::vector<std::string> GetRecordFieldNamesByName(std::string_view record, bool all) const;
  // GetRecordFields with `all`, without the copy: an entry's place is its position in the field number.
  std::span<const FieldEntry> FieldsOf(int32_t recordType) const;
  uint32_t GetRecordSize(std::string_view record) const;
  // With `textLength`, the size of a text leaves out its terminating zero.
  uint32_t GetFieldSize(std::string_view record, std::string_view field, bool textLength) const;
  // The first unique key, or -1.
  int32_t GetUniqueKeyField(int32_t recordType) const;
  int32_t GetUniqueKeyFieldByName(std::string_view record) const;
  const FieldEntry& GetUniqueKeyFieldEntry(std::string_view record) const;
  // False for an empty field name.
  bool IsUniqueKey(std::string_view record, std::string_view field) const;
  // True for the user name of the system database. Its bytes are scrambled, so they are not letters and must be
  // compared as they are: a character table could make two different names equal.
  bool IsScrambledText(int32_t field) const;
  // "DB_LONGINT" and the like; empty for an unknown type.
  static std::string_view FieldTypeName(FieldType type);

  // Compound keys. The lists are in key order, and empty for a number that is no compound key.

  std::span<const KeyEntry> GetCompoundKeyFields(int32_t field) const;
  std::vector<FieldEntry> GetCompoundKeyInfo(int32_t field) const;
  std::vector<std::string> GetCompoundKeyFieldNames(int32_t field) const;
  std::vector<std::string> GetCompoundKeyFieldNamesByName(std::string_view record, std::string_view key) const;
  bool IsCompoundKey(int32_t field) const;
  bool IsCompoundKeyByName(std::string_view record, std::string_view field) const;
  // The one lookup that compares exactly: `field` must be in capitals.
  bool CompoundKeyContains(int32_t key, std::string_view field) const;
  // False for an unknown key.
  bool CompoundKeyContainsByName(std::string_view record, std::string_view key, std::string_view field) const;
  // The components of a compound key, or else the field's own name.
  std::vector<std::string> GetKeyFieldNames(std::string_view record, std::string_view field) const;
  // The name of the first compound key made of exactly these fields, in any order.
  std::string FindCompoundKey(std::string_view record, const std::vector<std::string>& fields) const;

 private:
  // The index of a field number in the field table, or -1.
  int32_t FieldIndex(int32_t field) const;
  // `trailing` is the count of bytes after the field names.
  void ValidateHeader(size_t trailing) const;
  void Validate() const;
  void IndexNames();
  void ValidateCompoundKey(int32_t field) const;

  DictionaryHeader header_{};
  std::vector<FileEntry> files_;
  std::vector<RecordEntry> records_;
  std::vector<FieldEntry> fields_;
  std::vector<KeyEntry> keys_;
  std::vector<SetEntry> sets_;
  std::vector<MemberEntry> members_;
  std::vector<SortEntry> sorts_;
  std::vector<std::string> recordNames_;
  std::vector<std::string> fieldNames_;
  std::vector<FieldSqlInfo> fieldSqlInfo_;  // Parallel to fields_.
  NameIndex recordsByName_;
  std::vector<NameIndex> fieldsByName_;  // Parallel to records_.
  int32_t dbNumber_ = -1;
  std::string name_;
  std::map<std::string, int32_t> fileBlobAliases_;  // By alias in capitals.
  const KelCountryTable* countryTable_ = nullptr;
};

}  // namespace keldb

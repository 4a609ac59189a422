// The one member of the dictionary that reads tables, and so lives here.
#include "dictionary/DbStruct.h"
#include "tablelib/DavTable.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

constexpr uint32_t kSqlTypeMask = 0xFF;
constexpr uint32_t kSqlTypeFlag = 0x100;

FieldSqlInfo ReadSqlInfo(const DavTable& fields) {
  const auto sqlType = static_cast<uint32_t>(fields.FieldByName("sqltype").AsLong());
  return {.sqlType = sqlType & kSqlTypeMask,
          .length = fields.FieldByName("length").AsShort(),
          .precision = fields.FieldByName("precision").AsShort(),
          .flag = (sqlType & kSqlTypeFlag) != 0};
}

}  // namespace

void DbStruct::LoadCatalog(int32_t dbNumber, DbDesc* catalog) {
  if (catalog == nullptr) return;
  DavTable tables(catalog, "tables");
  DavTable fields(catalog, "fields");
  const auto describeField = [&](std::string_view table) {
    const int32_t index = FieldIndex(FindFieldCode(table, fields.FieldByName("fldname").AsText()));
    if (index != -1) fieldSqlInfo_[static_cast<size_t>(index)] = ReadSqlInfo(fields);
  };

  if (tables.HasName("id", DavTable::Names::kFields)) {
    // This form of the catalogue ties fields to tables, and tables to databases, by number.
    tables.FieldByName("id").SetLong(dbNumber);
    for (tables.FindList("id"); tables.ListNext();) {
      fields.FieldByName("tableid").SetLong(tables.FieldByName("tableid").AsLong());
      for (fields.FindList("tableid"); fields.ListNext();) describeField(tables.FieldByName("tabname").AsText());
    }
  } else {
    DavTable tablespace(catalog, "tablespace");
    tablespace.FieldByName("dbid").SetLong(dbNumber);
    tablespace.FindRecByKey("dbid");
    fields.FieldByName("tspname").SetText(tablespace.FieldByName("name").AsText());
    for (fields.FindList("tspname"); fields.ListNext();) describeField(fields.FieldByName("tabname").AsText());
  }

  DavTable fileBlobs(catalog, "fileblobs");
  for (fileBlobs.FindList(""); fileBlobs.ListNext();) {
    fileBlobAliases_[ToUpper(fileBlobs.FieldByName("fb_alias").AsText())] = fileBlobs.FieldByName("fb_id").AsLong();
  }
}

}  // namespace keldb

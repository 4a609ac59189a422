#pragma once

// What giving a tablespace a new dictionary does to it. The server compares the dictionary file with the new image byte
// by byte, and converts the records by name: a table or field that keeps its name keeps its values, one that loses it
// is dropped with them. So the command can tell beforehand what will happen, and refuse a loss that was not asked for.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keldb {

class DbDesc;

namespace host {

struct SchemaChange {
  enum class Kind {
    kCreate,   // There is no dictionary file yet.
    kConvert,  // The file differs from the image: the records are copied into the new tables.
    kNone,     // The file is the image.
  };

  Kind kind = Kind::kNone;
  // Tables by name, fields as TABLE.FIELD, in the order of the dictionaries.
  std::vector<std::string> addedTables;
  std::vector<std::string> droppedTables;
  std::vector<std::string> addedFields;  // Only those of tables that both have.
  std::vector<std::string> droppedFields;
  std::vector<std::string> convertedFields;  // Of another type, length, signedness or shape.
};

// `current` is the content of the dictionary file, when there is one. Raises DbDescError 10065 for a damaged image.
SchemaChange CompareDictionaries(const std::optional<std::string>& current, std::string_view next);

// Those of the dropped tables that hold a record ("table T"), and those of the dropped fields that hold anything but
// zero bytes in some record ("field T.F"). `current` describes the tablespace as it is, open on the server.
std::vector<std::string> DroppedData(const SchemaChange& change, DbDesc& current);

}  // namespace host
}  // namespace keldb

#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

// Compiles the XML description of a tablespace (docs/schemas.md) into its dictionary:
//
//   <tablespace name="SHOP">
//     <table name="ITEM">
//       <field name="ID" type="long" key="unique"/>
//       <field name="NAME" type="char" length="31" key="duplicates"/>
//       <field name="PRICE" type="double"/>
//       <key name="NAME_PRICE" fields="NAME PRICE" kind="unique"/>
//     </table>
//   </tablespace>

namespace keldb {

struct CompiledSchema {
  std::string name;        // Of the tablespace, in capitals.
  std::string dictionary;  // The content of NAME.dbd.
  std::string options;     // The content of NAME.dbo.
  // Where each field and compound key is defined, "file:line", by "TABLE.FIELD", for what is found wrong after the
  // compiler, such as a key longer than the engine can keep.
  std::map<std::string, std::string> places;
};

// what() is "file:line: reason".
class SchemaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `fileName` only serves the messages. Throws SchemaError.
CompiledSchema CompileSchema(std::string_view xml, std::string_view fileName = "schema");
CompiledSchema CompileSchemaFile(const std::string& path);

// Writes NAME.dbd and NAME.dbo into `directory`, each atomically. Throws SchemaError.
void WriteSchema(const CompiledSchema& schema, const std::string& directory);

}  // namespace keldb

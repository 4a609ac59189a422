// keldb-schema: compiles an XML schema into NAME.dbd and NAME.dbo.

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "dictionary/DbStruct.h"
#include "dictionary/KelCountryTable.h"
#include "dictionary/SchemaCompiler.h"
#include "engine/Layout.h"
#include "utils/text/Format.h"

namespace {

// As the keldb command's: 1 is a failure of the work, 2 a command line that asks for none.
constexpr int kBadUsage = 2;

constexpr const char* kUsage =
    "Usage: keldb-schema SCHEMA.xml [DIRECTORY]\nWrites NAME.dbd and NAME.dbo; see docs/schemas.md.\n";

// A key that takes more bytes than the engine can keep would be refused only when the tablespace is made, after the
// schema has been installed; so it is refused here. Texts are measured as the plainest character table encodes them:
// a table whose characters sort as two makes them longer still.
void RequireKeysThatFit(const keldb::CompiledSchema& schema) {
  keldb::DbStruct dictionary;
  dictionary.FromImage(schema.dictionary);
  const keldb::engine::Layout layout(dictionary, keldb::KelCountryTable());
  for (const keldb::engine::RecordLayout& record : layout.records()) {
    for (const keldb::engine::KeyLayout& key : record.keys) {
      if (key.codec.fits()) continue;
      const std::string name = dictionary.GetRecordName(record.type) + '.' + dictionary.GetFieldName(key.field);
      throw std::runtime_error(keldb::FormatStr(
          "%s: the key %s takes up to %zu bytes, and a key may take at most %zu (a text up to 120 bytes fits under any "
          "character table)",
          schema.places.at(name).c_str(), name.c_str(), key.codec.maxSize(), keldb::engine::KeyCodec::kMaxSize));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return EXIT_SUCCESS;
  }
  if (argc < 2 || argc > 3 || argv[1][0] == '-') {
    std::fputs(kUsage, stderr);
    return kBadUsage;
  }
  try {
    const keldb::CompiledSchema schema = keldb::CompileSchemaFile(argv[1]);
    RequireKeysThatFit(schema);
    keldb::WriteSchema(schema, argc == 3 ? argv[2] : ".");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

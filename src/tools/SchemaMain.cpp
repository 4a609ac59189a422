// keldb-schema: compiles an XML schema into NAME.dbd and NAME.dbo.

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "dictionary/SchemaCompiler.h"

namespace {

// As the keldb command's: 1 is a failure of the work, 2 a command line that asks for none.
constexpr int kBadUsage = 2;

constexpr const char* kUsage =
    "Usage: keldb-schema SCHEMA.xml [DIRECTORY]\nWrites NAME.dbd and NAME.dbo; see docs/schemas.md.\n";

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
    keldb::WriteSchema(keldb::CompileSchemaFile(argv[1]), argc == 3 ? argv[2] : ".");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

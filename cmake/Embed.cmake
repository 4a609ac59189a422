# Run by keldb_embed: writes OUTPUT, a C++ source whose FUNCTION answers the bytes of INPUT.

file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "(..)" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT} "#include <string_view>

namespace keldb::resources {

std::string_view ${FUNCTION}() {
  static constexpr char kBytes[] = {${bytes} 0};
  return {kBytes, sizeof kBytes - 1};
}

}  // namespace keldb::resources
")

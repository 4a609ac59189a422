// dbrev: copies a tablespace into a new dictionary. The exit code is an engine::CopyResult.

#include <cstdio>
#include <string_view>
#include <vector>

#include "engine/TablespaceCopy.h"

int main(int argc, char** argv) {
  using keldb::engine::CopyResult;

  // The server passes -q, -r and -pPAGES. The copy is always quiet, always replaces the target and has no cache to
  // size.
  std::vector<std::string_view> paths(argv + 1, argv + argc);
  std::erase_if(paths, [](std::string_view word) { return word == "-q" || word == "-r" || word.starts_with("-p"); });
  if (paths.size() != 2 || paths[0].starts_with('-') || paths[1].starts_with('-')) {
    std::fputs("Usage: dbrev [-q] [-r] [-pPAGES] SOURCE TARGET\nBoth are paths of dictionaries, without \".dbd\".\n",
               stderr);
    return static_cast<int>(CopyResult::kBadCommandLine);
  }
  const auto [result, message] = keldb::engine::CopyTablespace(paths[0], paths[1]);
  // On the standard output, which the server takes into its answer and the database's log.
  if (result != CopyResult::kDone) std::printf("dbrev: %s\n", message.c_str());
  return static_cast<int>(result);
}

// dbcheck: checks a tablespace of the current directory. The exit code is an engine::CheckResult.

#include <cstdio>
#include <string_view>
#include <vector>

#include "engine/TablespaceCheck.h"

int main(int argc, char** argv) {
  // The server passes -a, for all checks; there are no others.
  std::vector<std::string_view> names(argv + 1, argv + argc);
  std::erase(names, "-a");
  if (names.size() != 1 || names[0].starts_with('-')) {
    std::fputs("Usage: dbcheck [-a] NAME\nChecks the tablespace NAME of the current directory.\n", stderr);
    return static_cast<int>(keldb::engine::CheckResult::kCannotOpen);
  }
  const auto print = [](const std::string& line) { std::puts(line.c_str()); };
  return static_cast<int>(keldb::engine::CheckTablespace(".", names[0], print));
}

#pragma once

#include <optional>
#include <string>

namespace keldb::host {

// The command line, in UTF-8. Each command reads what concerns it.
struct Options {
  std::string home;  // Ends in a separator.
  std::string user = "SUPERVISOR";
  std::string database;
  std::string table;
  std::string file;
  std::string archive;
  std::optional<std::string> sqlText;
  bool csv = false;
  bool drop = false;  // A conversion may drop tables and fields that hold data.
};

// Each answers whether all went well, having said what did not, or raises KelExceptBase or CommandError.
bool CreateCommand(const Options& options);
bool SchemaCommand(const Options& options);
bool SqlCommand(const Options& options);
bool ImportCommand(const Options& options);
bool ArchiveCommand(const Options& options);
bool RestoreCommand(const Options& options);
bool CheckCommand(const Options& options);
bool ReindexCommand(const Options& options);
bool DropCommand(const Options& options);
bool ListCommand(const Options& options);
bool ServeCommand(const Options& options);

}  // namespace keldb::host

#pragma once

#include <string>
#include <string_view>

namespace keldb::engine {

// The exit codes of dbrev.
enum class CopyResult {
  kDone = 0,
  kBadCommandLine = 1,
  kCannotOpen = 2,    // A file is missing, damaged or cannot be read.
  kIncompatible = 3,  // The new dictionary cannot take the old one's data, whatever the values.
  kFailed = 4,        // A value does not fit, or reading or writing failed.
  kDuplicate = 6,
  kNoSpace = 7,  // The disk is full.
  kInUse = 8,    // Another process has the source or the target open.
};

struct CopyOutcome {
  CopyResult result = CopyResult::kDone;
  std::string message;  // What went wrong, and where: the file, or the field, row and table.
};

// The work of dbrev. Both arguments are paths of dictionaries, without ".dbd". Initialises the target and copies into
// it, in physical order, the records of every type that both have; RecordConverter has the rules. The source is only
// read. Its character table orders the target's keys too, since the target is meant to take its place.
CopyOutcome CopyTablespace(std::string_view source, std::string_view target);

}  // namespace keldb::engine

#pragma once

#include <vector>

#include "engine/Changes.h"
#include "engine/IntentFile.h"
#include "engine/Tablespace.h"

// A commit over several tablespaces of one directory. docs/storage.md goes through a crash at each step.

namespace keldb::engine {

struct TablespaceChanges {
  Tablespace* tablespace;
  const Changes* changes;
};

// Returns when all the changes are on disk. After a Failure none is, unless its status is kInDoubt: the tablespaces
// are then fenced, and the next open leaves all of the changes or none.
void CommitSpanning(std::vector<TablespaceChanges> members);

// Stores one part of an interrupted commit, unless the tablespace has it already.
void FinishPart(Tablespace& tablespace, const IntentPart& part);

}  // namespace keldb::engine

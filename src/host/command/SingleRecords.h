#pragma once

#include "dictionary/SchemaCompiler.h"
#include "host/command/Session.h"

namespace keldb::host {

// A single table is reached without a key and takes no new record, so its one record is made with the table: zeros,
// and 1 in each counter that it holds, so that the first record numbered from one is 1. It is stored through an
// opening of the tablespace that leaves the options file aside, since that file is what refuses new records.
// Raises KelExceptBase or CommandError.
void MakeSingleRecords(const Session& session, const CompiledSchema& schema);

}  // namespace keldb::host

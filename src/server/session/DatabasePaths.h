// File names that are stored in a database or come from a client.
#pragma once

#include <string>
#include <string_view>

#include "keldb/keldb.h"

namespace keldb {

// Whether a name, put behind a directory, cannot lead out of it: it is not absolute and does not hold "..".
bool StaysInside(std::string_view name);

// A stored path made full. It may start with %DBHOME%, %ARCHIVEHOME%, %DBPATH% or %ARCHIVEPATH%, which stand for the
// directories of the parameter file, so that a database survives a move. Any other relative path lies under the slot's
// database directory. Throws DbDescError: kMissingParameter when a macro has no value, kNoSuchTask without a user.
std::string ExpandPathMacros(std::string_view path, SrvSlot slot);

}  // namespace keldb

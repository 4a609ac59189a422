#pragma once

// The names of the files that a database directory holds, which the dictionary, the engine, the server, the tools and
// the command must all read alike (docs/administration.md shows the layout; platform/HomeFiles.h has the home's).

#include <algorithm>
#include <string_view>

#include "utils/text/Strings.h"

namespace keldb {

// A tablespace NAME is described by NAME.dbd, the marks of its special record types and numbered fields are in
// NAME.dbo, and a restructure that brings new marks writes them to NAME.dbo.next until it puts them in place.
inline constexpr char kDictionaryExtension[] = ".dbd";
inline constexpr char kOptionsExtension[] = ".dbo";
inline constexpr char kNextOptionsExtension[] = ".dbo.next";
inline constexpr char kDictionaryMask[] = "*.dbd";
inline constexpr char kOptionsMask[] = "*.dbo";

// The tablespaces that every database has: the users, rights and the rest of what the server knows, and the blobs.
inline constexpr char kSysDbName[] = "SYSDB";
inline constexpr char kBlobDbName[] = "BLOBDB";

// The folder of a database directory in which a commit that spans tablespaces keeps its intent.
inline constexpr std::string_view kCommitLogFolder = "TRLOG";

// A restructure keeps the files that it replaced in a folder named by its time: the year, month, day, hour, minute and
// second in fourteen digits.
inline constexpr size_t kBackupStampDigits = 14;

// Whether a name has the shape of such a folder's, fourteen digits, whatever time they give.
inline bool HasBackupStampShape(std::string_view name) {
  return name.size() == kBackupStampDigits && std::ranges::all_of(name, IsAsciiDigit);
}

}  // namespace keldb

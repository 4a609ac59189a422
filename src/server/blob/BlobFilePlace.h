// Where a registered blob file, and the company data file, may lie.
#pragma once

#include <string>
#include <string_view>

#include "keldb/keldb.h"
#include "utils/error/ResultCode.h"

namespace keldb {

struct SrvUserRecord;

// How much a check reads besides the name. The dictionaries change only by a restructure, which refuses to name a
// registered blob file, so a check at every open may leave them out.
enum class BlobFileCheck : bool { kName, kWithDictionaries };

// The full path of the blob file that FILEBLOBS registers under `fileName` for the slot's database.
//
// Anyone with the right appends to a blob file and reads it back, so it must never be a file that the server keeps for
// itself, nor anything outside the database. The name is relative or starts with a path macro, holds no ".." and no
// control character, and with its macros expanded lies inside the database directory, where it is none of the
// server's own: a dictionary, a file of a tablespace's folder, a reserved data file, a log or work folder, a
// restructure's backup folder, kel.ini, the character table or the company data. What it names is a plain file, or
// nothing yet.
//
// A symbolic link inside the directory is followed: that is how blob files are put on another disk. Only the server's
// own account can make one there, since clients create nothing but plain files, so the link is taken as an
// administrator's. It may still not lead into the home directory or into a database's folders, where the server's own
// files are.
//
// Throws DbDescError kFileWriteError with the name when it may not be used, and what ExpandPathMacros throws.
std::string PlaceBlobFile(std::string_view fileName, SrvSlot slot, BlobFileCheck check);

// The same, but a name that may not be used is answered with kFileWriteError, and the reason goes to the user log.
ResultCode CheckBlobFile(std::string_view fileName, SrvSlot slot, BlobFileCheck check, std::string& path);

// Whether the company data file that the user's login found registered (`compDataPath`) may be handed out. Every user
// who logs in is given it, rights or none, so it must lie where a blob file may, by the same test (with the
// dictionaries), but for being the company data file. kOk; kFileReadError when the database names none;
// kFileWriteError when it may not be handed out, and the reason goes to the user log.
ResultCode CheckCompanyDataFile(const SrvUserRecord& user);

}  // namespace keldb

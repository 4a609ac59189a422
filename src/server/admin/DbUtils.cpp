// Dropping a database; creating, truncating and checking tablespaces.
#include "server/admin/DbUtils.h"

#include <algorithm>
#include <vector>

#include "engine/TablespaceCheck.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/Program.h"
#include "server/admin/ArchiveFolder.h"
#include "server/admin/DatabaseRelease.h"
#include "server/admin/ExclusiveTablespace.h"
#include "server/admin/TablespaceRows.h"
#include "server/session/Log.h"
#include "server/session/ServerState.h"
#include "server/session/SrvParamFile.h"
#include "server/task/DavTask.h"
#include "tablelib/DbDesc.h"
#include "tablelib/DbDescMap.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/file/PathNames.h"
#include "utils/file/SrvFile.h"
#include "utils/text/CheckReport.h"
#include "utils/text/Format.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

// Given in place of a table number to mean all tables of the tablespace.
constexpr int32_t kWholeTablespace = -1;
constexpr std::string_view kAuditTable = "EVENTS";

// An archive path may be shared: with other files, which stay, and with other databases, whose archives stay.
void DeleteArchives(const std::string& archivePath) {
  // Read before anything is deleted: it raises when the parameter file cannot be read, and without
  // the list no archive could be told to belong to another database.
  const std::vector<Registration> others = RegisteredDatabases();
  for (const auto& entry : platform::ListFolder(archivePath).value_or(std::vector<platform::FileStatus>())) {
    const ArchiveFolder archive(archivePath + entry.name);
    if (entry.kind != platform::FileKind::kFolder || !archive.IsArchive()) continue;
    const std::string owner = archive.DatabaseName();
    const auto ownsIt = [&](const Registration& other) { return EqualsNoCase(other.name, owner); };
    // DropDatabase has already taken its own entry out of the parameter file, so the archives of
    // the dropped database find no owner here and are deleted.
    if (std::ranges::none_of(others, ownsIt)) archive.Delete();
  }
  // Relies on RemoveFolder failing for a folder that still holds something, since other files and
  // other databases' archives are to stay.
  platform::RemoveFolder(archivePath);
}

// Empties one table, or the whole tablespace for -1. Whatever status the engine gives other than
// kOk is raised as kFileWriteError with the tablespace's name.
void InitEngineFiles(const DatabaseDirectory& directory, const std::string& name, int32_t recType) {
  ExclusiveTablespace tablespace(directory, name);
  const engine::Status status =
      recType == kWholeTablespace ? tablespace.Initialize() : tablespace.EmptyRecordType(recType);
  if (status != engine::Status::kOk) Throw(kFileWriteError, name);
}

// False when the tool could not be started for one of the tablespaces; the others are checked all the same. The
// report ends with the server's verdict.
bool RunDbcheck(const AdminLock& lock, const std::vector<std::string>& names, std::string& report) {
  // Kept apart from the count below: a tool that did not start also counts as inconsistent. With
  // three names of which one could not be started, the verdict is made from 3 and 1, and the
  // answer is false.
  bool allStarted = true;
  size_t inconsistent = 0;
  for (const std::string& name : names) {
    const platform::ProgramResult run = platform::RunProgram("dbcheck.exe", {"-a", name}, lock.directory().path());
    report += run.output;
    // Keeps the next tool's text, or the verdict, from running on in an unfinished line.
    if (!report.empty() && !report.ends_with('\n')) report += '\n';
    // Only a tool that ran to its end and answered kConsistent counts as a good result; lost
    // output counts against the tablespace even with that exit code.
    if (run.outcome != platform::ProgramResult::Outcome::kExited ||
        run.exitCode != static_cast<uint32_t>(engine::CheckResult::kConsistent)) {
      ++inconsistent;
    }
    // The report is all that the caller gets, and a tool that crashed on a damaged file may have said nothing.
    if (run.exitCode > static_cast<uint32_t>(engine::CheckResult::kCannotOpen)) {
      report += FormatStr("Checking %s\n  ERROR dbcheck ended with status %u\n", name.c_str(), run.exitCode);
    } else if (run.outcome == platform::ProgramResult::Outcome::kOutputLost) {
      report += FormatStr("Checking %s\n  ERROR the report of dbcheck could not be read whole (system error %u)\n",
                          name.c_str(), run.error);
    }
    if (run.outcome != platform::ProgramResult::Outcome::kNotStarted) continue;
    UserLog(lock.user().slot, LogLevel::kError,
            FormatStr("system error CreateProcess returned: %u on revise %s.%s\n", run.error, lock.user().alias.c_str(),
                      name.c_str()));
    allStarted = false;
  }
  report += CheckVerdict(names.size(), inconsistent);
  return allStarted;
}

}  // namespace

// Both paths are read before the entry is removed, because afterwards the parameter file no longer
// has them. If either is missing, nothing has been changed yet.
ResultCode DbUtils::DropDatabase(std::string_view name) {
  SrvParamFile file = SrvParamFile::Database(name);
  if (file.Get("regdbpath", dbPath_) != kOk || file.Get("archivepath", archivePath_) != kOk) return kMissingParameter;
  if (file.RemoveDatabase(name) != kOk) return kFileWriteError;

  name_ = name;
  // The result is dropped on purpose of the flow: archives that cannot be deleted do not keep the
  // data folder from being deleted, and the caller is told only how that went.
  Attempt(kNoSuchUser, [&] { DeleteArchives(ResolveCreatePath(archivePath_, "%ARCHIVEHOME%", "archivehome")); });
  return SrvFile::DeleteTree(platform::CanonicalPath(dbPath_));
}

// Does without DatabaseRelease, unlike TruncateFile: nobody can have a tablespace open that does
// not exist yet, so the users keep working.
ResultCode DbUtils::CreateTablespace(SrvSlot slot, std::string_view name) {
  return Attempt(slot, [&] {
    CheckTablespaceName(name);
    const ServerLock logins;  // They wait rather than being refused.
    if (!logins) Throw(kTimeout);
    const AdminLock lock(slot);
    dbPath_ = lock.directory().path();
    const std::string dictionary = lock.directory().DictionaryPath(name);
    const std::string folder = PathAddSlash(lock.directory().PathOf(name));

    TablespaceRows rows(slot);
    // The file is looked for first, so no row is added when a dictionary is already there. Either
    // one is enough for kDuplicateKey.
    if (platform::Exists(dictionary) || !rows.Add(name)) Throw(kDuplicateKey, name);
    // Armed only after the check for a duplicate; any earlier, a refused call would delete the
    // dictionary of the existing tablespace.
    ScopeGuard removeFiles([&] {
      platform::RemoveFile(dictionary);
      platform::RemoveFolder(folder);
    });
    ThrowIfFailed(SrvFile::CreatePath(folder), folder);
    // The version text comes first and null bytes fill the rest, so that the file has the full
    // size of a header.
    std::string emptyImage(kDictionaryVersion);
    emptyImage.resize(sizeof(DictionaryHeader));
    // The path is already absolute, and PathOf leaves such a path as it is.
    lock.directory().Write(dictionary, emptyImage);
    InitEngineDatabase(name);
    removeFiles.Dismiss();
    rows.Keep();
  });
}

ResultCode DbUtils::TruncateFile(SrvSlot slot, int32_t db, int32_t recType) {
  return Attempt(slot, [&] {
    const AdminLock lock(slot);
    const DbDesc* description = lock.user().engine->FindDbDesc(db);
    if (description == nullptr) Throw(kDatabaseClosed, db);
    // The test for -1 comes first, so GetRecordName is asked only about real table numbers. An
    // empty name means that there is no such table.
    if (recType != kWholeTablespace && description->dictionary().GetRecordName(recType).empty()) {
      Throw(kBadTableId, recType);
    }
    // Taken before Run, which closes the caller's databases along with the others.
    const std::string name = lock.user().engine->CopyDbName(db);
    // The audit may be emptied by whoever may delete its rows.
    const bool isAudit = EqualsNoCase(name, kSysDbName) && recType != kWholeTablespace &&
                         description->dictionary().GetRecordName(recType) == kAuditTable;
    // The exception covers the one table only: emptying all of the system tablespace with -1 still
    // goes through this check.
    if (!isAudit) CheckNotServersOwn(lock.user(), name);

    DatabaseRelease::Run(lock, [&](DatabaseRelease& release) {
      InitEngineFiles(lock.directory(), name, recType);
      // Makes the reopen forget the users' positions, which point at records that are gone.
      release.NoteReplaced(name);
    });
  });
}

ResultCode DbUtils::CheckTablespaces(SrvSlot slot, std::string_view which, std::string& report) {
  // An empty text asks for all tablespaces, ":SALES" for SALES alone. A lone ':' is refused, as a
  // simple name has at least one character. Being letters, digits and '_' only, the name cannot
  // reach dbcheck as an option or as another path.
  if (!which.empty() && !(which.starts_with(':') && IsSimpleName(which.substr(1)))) return kMissingParameter;
  return Attempt(slot, [&] {
    const AdminLock lock(slot);
    DatabaseRelease::Run(lock, [&](DatabaseRelease&) {
      const std::vector<std::string> names =
          which.empty() ? lock.directory().Tablespaces() : std::vector{std::string(which.substr(1))};
      // Raised after all names were tried. The report went straight into the caller's string, so
      // it is there despite the error.
      if (!RunDbcheck(lock, names, report)) Throw(kServerError, "dbcheck");
    });
  });
}

}  // namespace keldb

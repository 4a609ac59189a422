/*
 * Archives, restores and re-indexes a database and adds up the size of an archive; what is thrown
 * on the way becomes a result code in Attempt. The three operations that work on the database's
 * files take an AdminLock first and do the file work inside DatabaseRelease::Run, which closes the
 * database for its users and reopens it afterwards. Archive and Restore look up the path and the
 * service session before Run, so that a failure there does not disturb the users. The object
 * itself holds only the volume limit and the thread count.
 */
#include "server/admin/DbArchiver.h"

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Locale.h"
#include "platform/Path.h"
#include "server/admin/ArchiveRestorer.h"
#include "server/admin/ArchiveWriter.h"
#include "server/admin/DatabaseRelease.h"
#include "server/admin/DbrevTool.h"
#include "server/session/DatabasePaths.h"
#include "server/session/Databases.h"
#include "server/session/SrvParamFile.h"
#include "server/task/DavTask.h"
#include "utils/container/ScopeGuard.h"
#include "utils/date/KelDate.h"
#include "utils/file/KelFileInfo.h"
#include "utils/text/Format.h"
#include "utils/text/Numbers.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

// Database numbers count from 0, so -1 is free to stand for all of them.
constexpr int32_t kEveryTablespace = -1;

// The caller picks the code for a missing parameter: Archive and ListArchives answer
// kMissingParameter, Restore kFileReadError. Macros are expanded only when the text begins with
// '%'; one further inside stays as written.
std::string ArchivePath(std::string_view alias, SrvSlot slot, ResultCode ifMissing) {
  std::string path;
  if (SrvParamFile::Database(alias).Get("archivepath", path) != kOk) Throw(ifMissing, "archivepath");
  return path.starts_with('%') ? ExpandPathMacros(path, slot) : path;
}

// Creates the folder of a new archive and answers its name: the current time, or else the next that is free.
uint32_t ClaimArchiveName(const std::string& archivePath) {
  if (!platform::CreateFolders(archivePath)) Throw(kBadDirectory, archivePath);
  auto time = static_cast<uint32_t>(platform::CurrentTime());
  // Creating the folder is the claim itself, so two archives begun in the same second get
  // different names: with 1709798709 taken, the second becomes 1709798710. Any error but an
  // existing folder must end the loop, which would otherwise go on counting.
  for (; !platform::CreateFolder(platform::JoinPath(archivePath, std::to_string(time))); ++time) {
    if (platform::LastError() != platform::kAlreadyExists) Throw(kBadDirectory, archivePath);
  }
  return time;
}

// It knows the blob files, and writes the audit rows.
std::shared_ptr<ServiceSession> ServiceOf(const AdminLock& lock, ResultCode ifMissing) {
  std::shared_ptr<ServiceSession> service = FindDatabaseByPath(lock.directory().path());
  if (service == nullptr) Throw(ifMissing, "Error service session not found.");
  return service;
}

// Whoever may change a database may bring back its own archives. Another database's archive brings along its users and
// their passwords, and a volume without a header may have been made anywhere: restoring those is for the server's own
// account to decide, as it decides where archives lie.
void CheckMayRestore(const SrvUserRecord& user, const ArchiveIdentity& identity, std::string_view archiveName) {
  // The test for an empty name comes first, so an archive that names no database never matches an
  // alias. Case does not matter: a user of SALES may restore an archive of Sales.
  if (user.ownAccount || (!identity.database().empty() && EqualsNoCase(identity.database(), user.alias))) return;
  const std::string origin = identity.database().empty() ? "an archive that names no database"
                                                         : "an archive of " + std::string(identity.database());
  Throw(kAccessDenied,
        FormatStr("Restore of %s refused for %s: it is %s, which only the server's own account restores.",
                  std::string(archiveName).c_str(), user.userName.c_str(), origin.c_str()));
}

void RecordEvent(ServiceSession& service, const UserIdentity& user, Op event, const ServiceSession::EventTimes& times) {
  ThrowIfFailed(service.WriteEvent(user.slot, user.userName, event, times));
}

// "Thu Mar  7 08:05:09 2024" and a line feed, in English whatever the locale.
std::string LogTime(int32_t seconds) {
  const platform::CalendarTime at = platform::LocalTime(seconds);
  const platform::Locale& english = platform::ClassicLocale();
  // Counted from 1 for Monday, hence the 1 taken off for the index: 7 March 2024 is a Thursday,
  // day 4, whose name is at index 3.
  const int weekday = kelDate::KelDate(at.year, at.month, at.day).DayOfWeek(kelDate::WeekStart::kMonday);
  return FormatStr("%s %s %2i %02i:%02i:%02i %i\n", english.shortDayNames[weekday - 1].c_str(),
                   english.shortMonthNames[at.month - 1].c_str(), at.day, at.hour, at.minute, at.second, at.year);
}

}  // namespace

ResultCode DbArchiver::Archive(std::string_view alias, SrvSlot slot) const {
  return Attempt(slot, [&] {
    const AdminLock lock(slot);
    const std::string archivePath = ArchivePath(alias, slot, kMissingParameter);
    // Run would refuse this too, but only after a folder had been claimed and an audit row
    // written.
    ThrowIfFailed(CheckNoTransaction(lock.user()));
    const std::shared_ptr<ServiceSession> service = ServiceOf(lock, kNotFound);

    const uint32_t time = ClaimArchiveName(archivePath);
    const ArchiveFolder folder(platform::JoinPath(archivePath, std::to_string(time)));
    // Never dismissed, so it runs after a success too and relies on RemoveFolder leaving a folder
    // that holds volumes alone. The writer is declared later and is therefore gone before this
    // runs.
    const ScopeGuard removeIfUnused([&] { platform::RemoveFolder(folder.path()); });
    // Has to come before Run, which closes the service session's databases as well. The row's date
    // is the number that names the archive.
    RecordEvent(*service, lock.user(), Op::kArchiveDb, {.date = static_cast<int32_t>(time)});

    std::optional<ArchiveWriter> writer;
    DatabaseRelease::Run(lock, [&](DatabaseRelease&) {
      writer.emplace(lock, folder, time, volumeLimit_, threads_).WriteDatabase(service->FileBlobsForArchive());
    });
    // Outside Run, so the users already have the database back while the archive is completed.
    // When Run raises, this is not reached.
    writer->Finish();
  });
}

ResultCode DbArchiver::Restore(std::string_view alias, std::string_view archiveName, SrvSlot slot) const {
  return Attempt(slot, [&] {
    const auto started = static_cast<int32_t>(platform::CurrentTime());
    const AdminLock lock(slot);
    const ArchiveFolder archive(platform::JoinPath(ArchivePath(alias, slot, kFileReadError), archiveName));
    if (!IsSimpleName(archiveName)) Throw(kNotFound, archiveName);
    // The volumes, the identity and the right to restore are settled while the database is still
    // open to its users.
    const std::vector<std::string> volumes = archive.Volumes();
    const ArchiveIdentity identity = archive.Identity();
    CheckMayRestore(lock.user(), identity, archiveName);
    const std::shared_ptr<ServiceSession> service = ServiceOf(lock, kNoSuchService);

    std::optional<ArchiveLog> log;
    DatabaseRelease::Run(lock, [&](DatabaseRelease& release) {
      // Begun only inside Run, so a restore that Run refuses because of an open transaction starts
      // no log.
      log.emplace(lock.directory().PathOf(DatabaseDirectory::kRestoreLog));
      log->Log("Restore database from " + std::string(archiveName) + "\r\n   at " + LogTime(started) + "\r\n\r\n");
      ArchiveRestorer restorer(lock, service->FileBlobsForArchive(), *log, threads_);
      restorer.Unpack(archive, volumes, identity);
      // The keys are rebuilt before SwapIn, so a failure up to here leaves the database's own
      // files in place.
      restorer.RebuildAllIndexes();
      restorer.SwapIn();
      // Told only after the swap. Had an earlier step raised, the users would keep their record
      // positions and blob streams, which still fit the old files.
      release.NoteAllReplaced();
      release.RestartService(ServiceSession::Sequences::kDiscard);
      log->Log("Register database...\r\n");
    });
    log->Log("Database registered.\r\n");
    log->Log("Writing log...\r\n");
    const ScopeGuard logEnd([&] { log->Log("Database restoring complete.\r\n"); });
    // Written after Run, because a row added before the swap would go with the replaced files. The
    // time is the archive's name as a number, the same value that Archive recorded as its date.
    RecordEvent(*service, lock.user(), Op::kRestoreArchive, {.date = started, .time = StringToLong(archiveName)});
  });
}

ResultCode DbArchiver::Reindex(SrvSlot slot, int32_t db) const {
  return Attempt(slot, [&] {
    const AdminLock lock(slot);
    // Asked for before Run, which closes the caller's databases too.
    const std::vector<std::string> names =
        db == kEveryTablespace ? lock.directory().Tablespaces() : std::vector{lock.user().engine->CopyDbName(db)};
    DatabaseRelease::Run(lock, [&](DatabaseRelease&) {
      // One damaged tablespace does not keep the others from being repaired. The first failure is the call's answer,
      // with its cause, which names what stopped it.
      std::exception_ptr first;
      for (const std::string& name : names) {
        if (first) {
          // Later failures end in this Attempt and its result is dropped. If B of A, B and C
          // fails, C is still rebuilt and B's exception is the one raised.
          Attempt(slot, [&] { DbrevTool::Reindex(lock.directory(), name); });
          continue;
        }
        try {
          DbrevTool::Reindex(lock.directory(), name);
        } catch (...) {
          first = std::current_exception();
        }
      }
      if (first) std::rethrow_exception(first);
    });
  });
}

ResultCode DbArchiver::ListArchives(SrvSlot slot, std::string_view archiveName, std::string& size) const {
  // No AdminLock and no Run: the volumes are only listed, so the database stays open to its users.
  const std::optional<UserIdentity> user = DescribeUser(slot);
  if (!user) return kNoSuchTask;
  return Attempt(slot, [&] {
    const std::string folder = platform::JoinPath(ArchivePath(user->alias, slot, kMissingParameter), archiveName);
    if (!IsSimpleName(archiveName) || !platform::IsFolder(folder)) Throw(kFileReadError, archiveName);
    std::deque<KelFileInfo> volumes;
    DirList(folder, "*.dcx", volumes);
    size = std::to_string(SumFileSizes(volumes).value());
  });
}

}  // namespace keldb

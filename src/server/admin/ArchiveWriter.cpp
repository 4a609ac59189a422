/*
 * Archives a database in two passes: the first puts titles, missing names and files into plan_,
 * the second carries the plan out step by step. The packer gets the paths of the planned files in
 * the same order and hands back their blocks, which go into the open volume until it has no room
 * and the next one is opened. CloseVolume collects the volume sizes that Finish publishes.
 * WriteDatabase has to come before Finish, and without Finish the destructor deletes the volumes.
 */
#include "server/admin/ArchiveWriter.h"

#include <algorithm>
#include <utility>

#include "dictionary/KelCountryTable.h"
#include "engine/Task.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "server/session/DatabasePaths.h"
#include "server/session/Log.h"
#include "utils/container/ScopeGuard.h"
#include "utils/error/KelExcept.h"
#include "utils/file/DatabaseFiles.h"
#include "utils/text/Format.h"

namespace keldb {
namespace {

ArchiveIdentity Identify(const UserIdentity& user, uint32_t time) {
  return {time, FormatStr("[%s].[%s].[%s].[%i]", user.alias.c_str(), user.userName.c_str(), user.internalId.c_str(),
                          static_cast<int32_t>(time))};
}

// An archive of a damaged data file would restore the damage. Opening the file walks its pages. A file that another
// process holds may be changing under the copy: the archive cannot lock it, and says which file and why.
void RequireSound(const DatabaseDirectory& directory, const std::string& name) {
  // Declared before the task, whose error handler writes to it. The last message reported is the
  // one that a lock error carries.
  std::string words;
  engine::Task task({.directory = directory.path(), .onError = [&words](engine::Status, const std::string& message) {
                       ServerLog(LogLevel::kError, message);
                       words = message;
                     }});
  const engine::Status status = task.Open(name, engine::OpenMode::kShared);
  // Only these two results end the archive; any other status lets the planning go on.
  if (status == engine::Status::kCorrupt) Throw(kFileReadError, name);
  if (status == engine::Status::kInUse) Throw(kLockError, words.empty() ? name + ": in use by another process" : words);
}

}  // namespace

// folder_ must stay declared before log_, which takes its path from the member, as the parameter
// has been moved from by then.
ArchiveWriter::ArchiveWriter(const AdminLock& lock, ArchiveFolder folder, uint32_t time, uint64_t volumeLimit,
                             size_t threads)
    : lock_(lock),
      folder_(std::move(folder)),
      identity_(Identify(lock.user(), time)),
      volumeLimit_(volumeLimit),
      threads_(threads),
      log_(folder_.LogPath()) {
  WriteArchiveLogHeader();
  OpenArchive();
}

void ArchiveWriter::WriteArchiveLogHeader() {
  const platform::CalendarTime at = platform::LocalTime(identity_.time);
  log_.Log(FormatStr("Archive created from %s\r\n\tin %s\r\n\tat %i.%02i.%02i %02i:%02i:%02i\r\n\r\n",
                     ArchiveLog::Visible(lock_.user().alias).c_str(), ArchiveLog::Visible(lock_.user().dbPath).c_str(),
                     at.year, at.month, at.day, at.hour, at.minute, at.second));
}

ArchiveWriter::~ArchiveWriter() {
  // finished_ is set only after Publish has returned, so a failure in closing or publishing
  // deletes the volumes as well.
  if (!finished_) folder_.DeleteVolumes();
}

void ArchiveWriter::WriteDatabase(const std::vector<std::string>& blobFiles) {
  try {
    PlanDatabase(blobFiles);
  } catch (...) {
    // A dictionary that cannot be read ends the archive after the files before it, as if met on the way.
    plan_.emplace_back(std::current_exception());
  }
  std::vector<std::string> paths;
  for (const Step& step : plan_) {
    if (const File* file = std::get_if<File>(&step)) paths.push_back(file->path);
  }
  // The packer knows the files only by this order, so the steps below must take the blocks of each
  // file to its end before they go on to the next.
  packer_.emplace(std::move(paths), threads_);
  // Drops the packer on every way out, also when a step throws.
  const ScopeGuard stopPacking([&] { packer_.reset(); });
  for (const Step& step : plan_) Write(step);
  log_.Log("   Writing log...\r\n");
}

void ArchiveWriter::Finish() {
  // The last volume must be closed first, since Publish needs its size in closedSizes_ too.
  CloseVolume();
  folder_.Publish(closedSizes_);
  finished_ = true;
  log_.Log("\r\nArchive closed succesful.\r\n");
}

void ArchiveWriter::OpenArchive() {
  // Closing adds a size to closedSizes_, so its count is then the index of the new volume: 0 for
  // the first, 1 once that one is closed.
  CloseVolume();
  volume_.emplace(folder_.DraftPath(closedSizes_.size()), identity_);
  log_.Log("Opening archive: " + ArchiveFolder::VolumeName(closedSizes_.size()) + "\r\n");
}

void ArchiveWriter::CloseVolume() {
  if (!volume_) return;
  // Synced before its size is recorded, so closedSizes_ lists only volumes whose sync succeeded.
  volume_->Sync();
  closedSizes_.push_back(volume_->size());
  volume_.reset();
}

void ArchiveWriter::PlanDatabase(const std::vector<std::string>& blobFiles) {
  // The order matters, as a file belongs to the first step that reaches it. Data files of a
  // tablespace that match a mask below are already planned and are not added again, and a custom
  // blob found by a mask keeps its plain name.
  for (const std::string& name : lock_.directory().Tablespaces()) WriteTablespace(name);
  WriteFilesByMask("*.dat", "   Writing file blobs...\r\n", "fileblobs");
  WriteFilesByMask("*.ctb", "   Writing char table\r\n", KelCountryTable::kFileName);
  WriteFilesByMask("*.kel", "   Writing compdata\r\n", "compdata");
  WriteCustomFileBlobs(blobFiles);
}

void ArchiveWriter::WriteTablespace(const std::string& name) {
  const DatabaseDirectory& directory = lock_.directory();
  // Planned before the dictionary is loaded, so that the log names the tablespace even when
  // loading it ends the archive.
  plan_.emplace_back(Title{"   Writing tablespace: " + ArchiveLog::Visible(name) + "\r\n"});
  const DbStruct dictionary = directory.LoadDictionary(name);
  RequireSound(directory, name);
  WriteOwnFile(name + kDictionaryExtension);
  if (platform::Exists(directory.PathOf(name + kOptionsExtension))) WriteOwnFile(name + kOptionsExtension);
  for (const FileEntry& file : dictionary.GetFileTable()) {
    if (file.kind == FileKind::kKey) continue;  // A restore rebuilds the keys.
    if (platform::Exists(directory.PathOf(file.fileName()))) {
      WriteOwnFile(file.fileName());
    } else {
      // A listed file that does not exist gets a line in the log, but does not stop the archive.
      plan_.emplace_back(Missing{std::string(file.fileName())});
    }
  }
}

void ArchiveWriter::WriteFilesByMask(std::string_view mask, std::string_view title, std::string_view label) {
  plan_.emplace_back(Title{std::string(title)});
  const std::vector<std::string> names = lock_.directory().Files(mask);
  // Tells of a mask without any match. When all matches are planned already, the title stands
  // alone.
  if (names.empty()) plan_.emplace_back(Missing{std::string(label)});
  for (const std::string& name : names) WriteOwnFile(name);
}

void ArchiveWriter::WriteCustomFileBlobs(const std::vector<std::string>& names) {
  plan_.emplace_back(Title{"   Writing custom file blobs...\r\n"});
  if (names.empty()) plan_.emplace_back(Missing{"Custom file blobs."});
  for (const std::string& name : names) {
    const std::string path = ExpandPathMacros(name, lock_.user().slot);
    // The member name keeps its macros, while the file is read and logged under the expanded path.
    WriteFile(path, name, path);
  }
}

void ArchiveWriter::WriteFile(const std::string& path, std::string_view member, std::string_view nameInLog) {
  // The insertion fails for a path that is already planned, and the file then gets neither a
  // second copy nor a second log line.
  if (planned_.insert(platform::CanonicalPath(path)).second) {
    plan_.emplace_back(File{path, std::string(member), std::string(nameInLog)});
  }
}

void ArchiveWriter::Write(const Step& step) {
  if (const Title* title = std::get_if<Title>(&step)) {
    log_.Log(title->text);
  } else if (const Missing* missing = std::get_if<Missing>(&step)) {
    log_.LogFileResult(missing->name, kNotFound);
  } else if (const File* file = std::get_if<File>(&step)) {
    // Only the member name is needed here, as the packer already has the path. The line with kOk
    // follows once the last block is in the volume.
    log_.LoggingFailure([&] { WriteBlocks(file->member); });
    log_.LogFileResult(file->nameInLog, kOk);
  } else {
    try {
      std::rethrow_exception(std::get<std::exception_ptr>(step));
    } catch (const KelExceptBase& error) {
      // A held file ends the archive where its copy would have stood, with the line of a file it cannot lock.
      if (error.GetCode() == kLockError) log_.LogFileResult({}, kLockError);
      throw;
    }
  }
}

uint64_t ArchiveWriter::Room() const {
  // What is left for data after the next block header. With a limit of 1000000 and 900000 bytes
  // written, that is 1000000 - 900264 = 99736. The minimum keeps the unsigned difference from
  // wrapping when the volume is full, and gives 0.
  return volumeLimit_ - std::min(volumeLimit_, volume_->size() + VolumeWriter::kBlockHeaderSize);
}

void ArchiveWriter::WriteBlocks(std::string_view member) {
  for (bool ended = false; !ended;) {
    if (Room() == 0) OpenArchive();
    // A limit of 1288 or less, which is the volume header and one block header, leaves no room
    // even in a new volume. Asking for at least 1 keeps the request above zero there.
    ArchivePacker::Block block = packer_->Next(std::max<uint64_t>(Room(), 1));
    volume_->AppendPacked(member, block.stored.bytes());
    // The end is tested after the block is written, so an empty file has a block as well, and a
    // file may go on in the next volume under the same member name.
    ended = block.endsFile;
  }
}

}  // namespace keldb

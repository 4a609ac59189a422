#include "server/admin/ArchiveRestorer.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <tuple>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "server/admin/ArchiveThreads.h"
#include "server/admin/DatabaseDirectory.h"
#include "server/admin/DbrevTool.h"
#include "server/admin/FileSwap.h"
#include "server/session/DatabasePaths.h"
#include "tablelib/DbDescMap.h"
#include "utils/container/OrderedWork.h"
#include "utils/container/ScopeGuard.h"
#include "utils/file/PathNames.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

std::vector<platform::FileStatus> List(const std::string& folder) {
  std::optional<std::vector<platform::FileStatus>> entries = platform::ListFolder(folder);
  if (!entries) Throw(kFileWriteError, folder);
  return std::move(*entries);
}

bool HasItsRecords(const DatabaseDirectory& directory, const DbStruct& dictionary) {
  // The engine keeps them all in the first data file.
  const std::vector<FileEntry>& files = dictionary.GetFileTable();
  const auto first = std::ranges::find(files, FileKind::kData, &FileEntry::kind);
  return first == files.end() || platform::IsFile(directory.PathOf(first->fileName()));
}

// What a restore leaves in the top of the directory: the server's own files, and those that no archive carries.
bool IsLeftAlone(const SrvUserRecord& user, const std::string& name) {
  for (const std::string_view own : {DatabaseDirectory::kLogFolder, DatabaseDirectory::kRestoreFolder,
                                     DatabaseDirectory::kSwapFolder, DatabaseDirectory::kRestoreLog}) {
    if (EqualsNoCase(name, own)) return true;
  }
  if (EqualsNoCase(name, "kel.ini")) return true;
  return EqualsNoCase(user.dbPath + name, user.compDataPath) && !platform::MatchesMask("*.kel", name) &&
         !platform::MatchesMask("*.dat", name);
}

}  // namespace

ArchiveRestorer::ArchiveRestorer(const AdminLock& lock, const std::vector<std::string>& blobFiles, ArchiveLog& log,
                                 size_t threads)
    : lock_(lock),
      log_(log),
      threads_(threads),
      work_(lock.directory().MakeEmptyFolder(DatabaseDirectory::kRestoreFolder)),
      staged_(work_.MakeEmptyFolder("database")) {
  for (const std::string& name : blobFiles) {
    blobFiles_.push_back(platform::CanonicalPath(ExpandPathMacros(name, lock.user().slot)));
  }
  const std::string& directory = lock.directory().path();
  for (const Registration& other : RegisteredDatabases()) {
    if (platform::IsWithin(directory, other.dbPath) && !platform::IsWithin(other.dbPath, directory)) {
      survivors_.push_back(platform::CanonicalPath(other.dbPath));
    }
  }
  FindSurvivors(directory);
}

ArchiveRestorer::~ArchiveRestorer() { platform::RemoveTree(work_.path()); }

void ArchiveRestorer::FindSurvivors(const std::string& folder) {
  for (const platform::FileStatus& entry : List(folder)) {
    const std::string path = folder + entry.name;
    if (entry.kind == platform::FileKind::kFile) continue;
    if (entry.kind != platform::FileKind::kFolder) {
      // A link through which archives or registered blob files are reached: an administrator's, to another disk.
      const auto below = platform::ListFolder(path).value_or(std::vector<platform::FileStatus>());
      const auto isArchive = [&](const auto& child) { return ArchiveFolder(path + '/' + child.name).IsArchive(); };
      const auto isBehind = [target = platform::CanonicalPath(path)](const std::string& blobFile) {
        return platform::IsWithin(target, blobFile);
      };
      if (std::ranges::any_of(below, isArchive) || std::ranges::any_of(blobFiles_, isBehind)) {
        survivors_.push_back(path);
      }
    } else if (ArchiveFolder(path).IsArchive()) {
      survivors_.push_back(path);
    } else {
      FindSurvivors(path + '/');
    }
  }
}

void ArchiveRestorer::Unpack(const ArchiveFolder& archive, const std::vector<std::string>& volumes,
                             const ArchiveIdentity& identity) {
  const std::vector<uint64_t> published = archive.PublishedSizes();
  for (size_t i = 0; i < volumes.size(); ++i) {
    const std::string title = "Restore data from: " + ArchiveLog::Visible(volumes[i]) + "\r\n";
    log_.Log(title);
    ScopeGuard nameFailedVolume([&] { log_.Log(title); });
    log_.LoggingFailure([&] {
      VolumeReader volume(archive.path() + volumes[i]);
      if (volume.identity() != identity) Throw(kFileReadError, volumes[i]);
      RestoreVolume(volume);
      provenComplete_ = volume.hasCurrentLayout() && !published.empty();
      if (provenComplete_ && (published.size() != volumes.size() || volume.size() < published[i])) {
        Throw(kFileReadError, volumes[i]);
      }
    });
    nameFailedVolume.Dismiss();
  }
  if (!output_.Close()) ThrowWriteFailure(work_.path());
  if (!HasItsRecords(staged_, staged_.LoadDictionary(kSysDbName))) Throw(kFileReadError, kSysDbName);
  log_.Log("Data restored from archive.\r\n");
}

void ArchiveRestorer::RestoreVolume(VolumeReader& volume) {
  // The volume is read here and its blocks unpacked on the threads. A block that cannot be read is refused only when
  // its turn comes, so that the blocks before it are written and logged, and the same failure wins, as with one thread.
  struct Job {
    VolumeReader::StoredBlock block;
    std::exception_ptr failure;
  };
  OrderedWork<Job> work(threads_, ArchiveBlocksInFlight(threads_), [&volume](Job& job) {
    if (!job.failure) volume.Unpack(job.block);
  });
  bool isRead = false;
  const auto readAhead = [&] {
    for (; !isRead && !work.isFull();) {
      Job job;
      try {
        std::optional<VolumeReader::StoredBlock> block = volume.NextStored();
        if (!block) {
          isRead = true;
          return;
        }
        job.block = std::move(*block);
      } catch (...) {
        job.failure = std::current_exception();
        isRead = true;
      }
      work.Give(std::move(job));
    }
  };
  for (readAhead(); !work.isEmpty(); readAhead()) {
    const Job job = work.Take();
    if (job.failure) std::rethrow_exception(job.failure);
    WriteBlock(job.block.member, job.block.bytes.bytes());
  }
}

void ArchiveRestorer::WriteBlock(std::string_view member, std::span<const uint8_t> data) {
  if (current_ == nullptr || current_->first != member) SwitchTo(member);
  const std::string target = lock_.directory().PathOf(current_->second.target);
  if (!output_.Write(outputSize_, data.data(), data.size())) ThrowWriteFailure(target);
  outputSize_ += data.size();
  log_.LogFileResult(target, kOk);
}

void ArchiveRestorer::SwitchTo(std::string_view name) {
  const auto [entry, isFirstBlock] = members_.try_emplace(std::string(name));
  Member& member = entry->second;
  if (isFirstBlock) {
    member.target = TargetOf(name);
    member.staged =
        member.target.starts_with('/')
            ? outside_.try_emplace(member.target, work_.PathOf(std::to_string(outside_.size()))).first->second
            : staged_.PathOf(member.target);
  }
  const auto disposition =
      isFirstBlock ? platform::Disposition::kCreateOrTruncate : platform::Disposition::kOpenExisting;
  const bool opened = output_.Close() && platform::CreateFolders(PathDirectory(member.staged)) &&
                      output_.Open(member.staged, platform::Access::kWrite, disposition);
  const std::optional<uint64_t> size = opened ? output_.Size() : std::nullopt;
  if (!size) ThrowWriteFailure(std::string(name));
  outputSize_ = *size;
  current_ = &*entry;
}

std::string ArchiveRestorer::TargetOf(std::string_view name) const {
  const DatabaseDirectory& directory = lock_.directory();
  const std::string expanded = ExpandPathMacros(name, lock_.user().slot);
  std::string canonical = platform::CanonicalPath(expanded);

  // A registered blob file that a link in the directory puts elsewhere goes back where the link leads, and the link
  // stays. Any other plain name is taken as text, since the restored directory has no links of its own.
  if (!canonical.empty() && !canonical.starts_with(directory.path()) &&
      std::ranges::find(blobFiles_, canonical) != blobFiles_.end()) {
    return canonical;
  }
  const bool isPlain = StaysInside(name) && !name.starts_with('%');
  std::string path = isPlain ? platform::AbsolutePath(directory.PathOf(name)) : canonical;
  if (!path.starts_with(directory.path())) {
    if (path.empty() || std::ranges::find(blobFiles_, path) == blobFiles_.end()) Throw(kFileWriteError, name);
    return path;
  }
  std::string relative = path.substr(directory.path().size());
  const auto overlaps = [&](const std::string& survivor) {
    return platform::IsWithin(survivor, path) || platform::IsWithin(path, survivor);
  };
  if (relative.empty() || relative.ends_with('/') || DatabaseDirectory::IsReserved(relative) ||
      std::ranges::any_of(survivors_, overlaps)) {
    Throw(kFileWriteError, name);
  }
  // The restored folders take the place of those in the directory, whose names the archive may spell in another case:
  // they keep the spelling that they have on disk.
  return platform::ResolvePath(directory.PathOf(relative)).substr(directory.path().size());
}

void ArchiveRestorer::RebuildAllIndexes() {
  log_.Log("Rebuild indexes...\r\n");
  for (const std::string& name : staged_.Tablespaces()) RebuildIndexes(name);
}

void ArchiveRestorer::RebuildIndexes(const std::string& name) {
  if (!HasItsRecords(staged_, staged_.LoadDictionary(name))) {
    // Either the tablespace was never initialised, or its records lay in a part of the archive that is lost.
    if (!provenComplete_) Throw(kFileReadError, name);
    return;
  }
  log_.Log("   Building indexes in " + ArchiveLog::Visible(name) + ".\r\n");
  DbrevTool::Reindex(staged_, name);
  log_.Log("   Indexes built in " + ArchiveLog::Visible(name) + ".\r\n");
}

void ArchiveRestorer::SwapIn() const {
  FileSwap swap(lock_.directory());
  PlanRemovals(swap, "");
  for (const std::string& file : staged_.FilesBelow()) swap.Replace(file, staged_.PathOf(file));
  for (const auto& [target, staged] : outside_) swap.Replace(target, staged);
  swap.Commit();
  std::ignore = platform::CreateFolders(lock_.directory().PathOf(DatabaseDirectory::kCommitLogFolder));
}

void ArchiveRestorer::PlanRemovals(FileSwap& swap, const std::string& folder) const {
  for (const platform::FileStatus& entry : List(lock_.directory().PathOf(folder))) {
    const std::string relative = folder + entry.name;
    const std::string path = lock_.directory().PathOf(relative);
    if (IsLeftAlone(lock_.user(), relative) || std::ranges::find(survivors_, path) != survivors_.end()) continue;
    if (std::ranges::any_of(survivors_, [&](const std::string& kept) { return kept.starts_with(path + '/'); })) {
      PlanRemovals(swap, relative + '/');
    } else {
      swap.Remove(relative);
    }
  }
}

}  // namespace keldb

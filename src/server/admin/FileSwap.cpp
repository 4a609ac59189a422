#include "server/admin/FileSwap.h"

#include <optional>
#include <set>

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "utils/error/KelExcept.h"
#include "utils/file/PathNames.h"

namespace keldb {
namespace {

// The journal has one entry for each step: one of these marks, the target, and a zero byte. The old content of step n
// waits in the swap folder under the name n.
constexpr char kExisted = 'E';
constexpr char kNew = 'N';

std::string SwapPath(const DatabaseDirectory& directory, std::string_view name) {
  return directory.PathOf(DatabaseDirectory::kSwapFolder) + '/' + std::string(name);
}

std::string JournalPath(const DatabaseDirectory& directory) { return SwapPath(directory, "journal"); }

std::string AsidePath(const DatabaseDirectory& directory, size_t step) {
  return SwapPath(directory, std::to_string(step));
}

// Renames and removals that are synced together.
class Changes {
 public:
  void Move(const std::string& source, const std::string& target) {
    const char* kind = platform::IsFolder(source) ? "MovDir: " : "MovFile: ";
    if (!platform::CreateFolders(PathDirectory(target)) || !platform::Move(source, target)) {
      Throw(kFileWriteError, kind + source + " --> " + target);
    }
    folders_.insert({PathDirectory(source), PathDirectory(target)});
  }

  void Remove(const std::string& path) {
    if (!platform::Exists(path)) return;
    const char* kind = platform::IsFolder(path) ? "RemoveDir: " : "DeleteFile: ";
    if (!platform::RemoveTree(path)) Throw(kFileWriteError, kind + path);
    folders_.insert(PathDirectory(path));
  }

  void Sync() {
    for (const std::string& folder : std::exchange(folders_, {})) {
      // A folder may itself have been moved since.
      if (!platform::SyncFolder(folder) && platform::IsFolder(folder)) Throw(kFileWriteError, folder);
    }
  }

 private:
  std::set<std::string> folders_;
};

void SyncFile(const std::string& path) {
  platform::File file;
  if (!file.Open(path, platform::Access::kRead)) Throw(kFileWriteError, "FileExist: " + path);
  if (!file.Sync()) Throw(kFileWriteError, path);
}

void DropJournal(const DatabaseDirectory& directory) {
  if (!platform::RemoveFile(JournalPath(directory))) Throw(kFileWriteError, "DeleteFile: " + JournalPath(directory));
  // As long as the journal could come back after a power failure, so must everything that it refers to.
  if (platform::SyncFolder(SwapPath(directory, ""))) platform::RemoveTree(SwapPath(directory, ""));
}

}  // namespace

void FileSwap::Remove(std::string_view target) { Replace(target, {}); }

void FileSwap::Replace(std::string_view target, std::string replacement) {
  steps_.push_back({std::string(target), std::move(replacement), platform::Exists(directory_.PathOf(target))});
}

void FileSwap::Commit() {
  std::string journal;
  for (const Step& step : steps_) {
    if (!step.replacement.empty()) SyncFile(step.replacement);
    journal += (step.existed ? kExisted : kNew) + step.target + '\0';
  }
  Recover(directory_);
  directory_.MakeEmptyFolder(DatabaseDirectory::kSwapFolder);
  try {
    directory_.Write(JournalPath(directory_), journal);
    Apply();
    DropJournal(directory_);
  } catch (...) {
    Recover(directory_);
    throw;
  }
}

void FileSwap::Apply() const {
  Changes changes;
  for (size_t i = 0; i < steps_.size(); ++i) {
    // An earlier step may have taken the target along.
    const std::string target = directory_.PathOf(steps_[i].target);
    if (steps_[i].existed && platform::Exists(target)) changes.Move(target, AsidePath(directory_, i));
  }
  changes.Sync();
  for (const Step& step : steps_) {
    if (!step.replacement.empty()) changes.Move(step.replacement, directory_.PathOf(step.target));
  }
  changes.Sync();
}

void FileSwap::Recover(const DatabaseDirectory& directory) {
  if (!platform::Exists(JournalPath(directory))) return;
  const std::optional<std::string> journal = platform::ReadFile(JournalPath(directory));
  if (!journal) Throw(kFileWriteError, JournalPath(directory));
  std::vector<std::string> entries;
  for (size_t start = 0; start < journal->size(); start += entries.back().size() + 1) {
    if (entries.emplace_back(journal->c_str() + start).size() < 2) Throw(kFileWriteError, JournalPath(directory));
  }

  // An old file is only ever in its place or aside, so whatever stands in the place of one that is aside is new.
  Changes changes;
  for (size_t i = entries.size(); i-- > 0;) {
    const std::string target = directory.PathOf(entries[i].substr(1));
    const bool isAside = platform::Exists(AsidePath(directory, i));
    if (isAside || entries[i].front() == kNew) changes.Remove(target);
    if (isAside) changes.Move(AsidePath(directory, i), target);
  }
  changes.Sync();
  DropJournal(directory);
}

}  // namespace keldb

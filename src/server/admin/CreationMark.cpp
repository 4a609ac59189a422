/*
 * Guards the creation of a database with a mark file that is locked while the creation runs. The
 * constructor sets the mark, Finish removes it, and the destructor empties the directory if Finish
 * did not succeed. Other processes see the file, while a flag of the thread lets the creator
 * itself pass KeepsOut.
 */
#include "server/admin/CreationMark.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

// A plain flag and not a count, so a thread may have only one CreationMark at a time.
constinit thread_local bool isCreating = false;

std::string MarkIn(std::string_view directory) {
  return platform::JoinPath(directory, DatabaseDirectory::kCreationMark);
}

}  // namespace

CreationMark::CreationMark(DatabaseDirectory directory) : directory_(std::move(directory)) {
  const std::string path = MarkIn(directory_.path());
  if (!file_.Open(path, platform::Access::kWrite, platform::Disposition::kCreateNew) || !file_.TryLockExclusive()) {
    Throw(platform::Exists(path) ? kDuplicateKey : kFileWriteError, path);
  }
  if (!platform::SyncFolder(directory_.path())) Throw(kFileWriteError, path);
  isCreating = true;
}

CreationMark::~CreationMark() {
  isCreating = false;
  if (!finished_) Discard(directory_.path());
}

void CreationMark::Finish() {
  const std::string path = MarkIn(directory_.path());
  if (!platform::RemoveFile(path) || !platform::SyncFolder(directory_.path())) Throw(kFileWriteError, path);
  finished_ = true;
}

bool CreationMark::KeepsOut(std::string_view directory) { return !isCreating && platform::Exists(MarkIn(directory)); }

bool CreationMark::IsAbandoned(std::string_view directory) {
  // A creation that has just finished gives up its claim as well, but has removed the mark by then.
  const std::string path = MarkIn(directory);
  platform::File file;
  // A creator that still runs holds the lock, so the attempt fails.
  return !directory.empty() && file.Open(path, platform::Access::kRead) && file.TryLockExclusive() &&
         platform::Exists(path);
}

void CreationMark::Discard(std::string_view directory) {
  bool emptied = true;
  for (const auto& entry : platform::ListFolder(directory).value_or(std::vector<platform::FileStatus>())) {
    if (entry.name == DatabaseDirectory::kCreationMark) continue;
    // RemoveTree stands first, so that it is tried for every entry even after one has failed. The
    // mark then stays, and the directory still counts as unfinished.
    emptied = platform::RemoveTree(platform::JoinPath(directory, entry.name)) && emptied;
  }
  if (emptied) platform::RemoveFile(MarkIn(directory));
}

}  // namespace keldb

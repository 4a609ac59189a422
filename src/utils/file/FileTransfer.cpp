#include "utils/file/FileTransfer.h"

#include <algorithm>
#include <unordered_set>

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "utils/error/KelExcept.h"
#include "utils/file/PathNames.h"

namespace keldb {
namespace {

// platform::CopyFile or platform::Move.
using Transfer = bool (*)(std::string_view source, std::string_view target);

bool Replaces(OverwriteMode mode) { return mode == OverwriteMode::kReplace || mode == OverwriteMode::kForce; }

std::string TargetName(std::string_view source, std::string_view extension) {
  return extension.empty() ? PathFileName(source) : PathChangeExtension(PathFileName(source), extension);
}

void CheckSpace(keLongLong needed, const std::string& folder) {
  if (!FileIsWritableDir(folder)) Throw<KelFileExcept>(kPathNotWritable, folder);
  const keLongLong available = DiskFreeSpace(folder);
  if (needed > available) Throw<KelFileExcept>(kPathNoSpace, folder, FormatSize(needed), FormatSize(available));
}

bool TransferOne(Transfer transfer, std::string_view source, std::string_view target, OverwriteMode mode,
                 bool throwOnError) {
  // Making room for the target must not take the source with it.
  if (platform::IsWithin(source, target)) return false;
  if (platform::Exists(target) &&
      !(Replaces(mode) && FileDelete(target, mode == OverwriteMode::kForce, throwOnError))) {
    return false;
  }
  if (transfer(source, target)) return true;
  if (throwOnError) Throw<KelExceptSys>(platform::LastError(), source, target);
  return false;
}

bool TransferFile(Transfer transfer, std::string_view source, std::string_view targetFolder, std::string_view name,
                  OverwriteMode mode, bool throwOnError) {
  const std::string file = PathRemoveSlash(source);
  const std::string target = platform::JoinPath(targetFolder, name);
  CheckCopySpace(file, PathAddSlash(targetFolder), false);
  if (FileIsDirectory(file)) Throw<KelFileExcept>(kNotAFile, file);
  // Here a target that cannot be deleted raises whether or not the caller asked for it.
  if (Replaces(mode) && !platform::IsWithin(file, target)) FileDelete(target, mode == OverwriteMode::kForce, true);
  return TransferOne(transfer, file, target, mode, throwOnError);
}

// One file of many: a target that the mode keeps is no failure. Only a move raises for one that cannot be deleted.
bool TransferOrSkip(Transfer transfer, std::string_view source, std::string_view target, OverwriteMode mode) {
  if (!platform::Exists(target)) return transfer(source, target);
  if (!Replaces(mode)) return true;
  return FileDelete(target, mode == OverwriteMode::kForce, transfer == platform::Move) && transfer(source, target);
}

bool TransferFiles(Transfer transfer, std::string_view source, std::string_view target, std::string_view mask,
                   std::string_view extension, OverwriteMode mode, bool recurse) {
  const platform::FolderNameCache cache;
  const std::string from = PathAddSlash(source);
  const std::string to = PathAddSlash(target);
  std::deque<KelFileInfo> entries;
  bool failed = false;
  if (!DirListWalk(from, mask, entries, recurse, false, &failed)) return false;

  const auto folderOf = [&](const KelFileInfo& entry) { return recurse ? PathRebase(from, to, entry.fullPath) : to; };
  const auto landsOnItself = [&](const KelFileInfo& entry) {
    return platform::IsWithin(entry.fullPath, folderOf(entry) + TargetName(entry.name, extension));
  };
  if (platform::IsWithin(from, to)) {
    const bool sameFolder = platform::IsWithin(to, from);
    if (sameFolder ? std::ranges::any_of(entries, landsOnItself) : recurse) return false;
  }

  CheckListSpace(entries, to);
  if (std::string first; mode == OverwriteMode::kRefuse && TargetsExist(entries, to, extension, false, &first)) {
    Throw<KelFileExcept>(kPathExists, first);
  }

  std::unordered_set<std::string> targets;
  for (const KelFileInfo& entry : entries) {
    const std::string folder = folderOf(entry);
    DirCreatePath(folder, true);
    const std::string path = folder + TargetName(entry.name, extension);
    // Names that differ only in case share one target, and the second must not replace the first.
    const bool taken = extension.empty() && !targets.insert(platform::ResolvePath(path)).second;
    if (taken || !TransferOrSkip(transfer, entry.fullPath, path, mode)) failed = true;
  }
  return !failed;
}

bool TransferTree(Transfer transfer, std::string_view source, std::string_view target, bool recurse,
                  OverwriteMode mode) {
  const std::string from = PathAddSlash(source);
  CheckCopySpace(from, PathAddSlash(target), false);
  if (!DirExists(from)) Throw<KelFileExcept>(kNotADirectory, from);
  const std::string to = PathAddSlash(target) + PathFileName(PathRemoveSlash(GetFullPath(from)));
  if (platform::IsWithin(from, to)) return false;
  DirCreatePath(to, true);
  return TransferFiles(transfer, from, to, "*.*", "", mode, recurse);
}

}  // namespace

bool FileCopy(std::string_view source, std::string_view targetFolder, std::string_view extension, OverwriteMode mode,
              bool throwOnError) {
  return FileCopyAs(source, targetFolder, TargetName(PathRemoveSlash(source), extension), mode, throwOnError);
}

bool FileMove(std::string_view source, std::string_view targetFolder, std::string_view extension, OverwriteMode mode,
              bool throwOnError) {
  const std::string name = TargetName(PathRemoveSlash(source), extension);
  return TransferFile(platform::Move, source, targetFolder, name, mode, throwOnError);
}

bool FileCopyAs(std::string_view source, std::string_view targetFolder, std::string_view name, OverwriteMode mode,
                bool throwOnError) {
  return TransferFile(platform::CopyFile, source, targetFolder, name, mode, throwOnError);
}

bool FileMoveAs(std::string_view source, std::string_view target, OverwriteMode mode, bool throwOnError) {
  CheckCopySpace(source, target, false);
  return TransferOne(platform::Move, source, target, mode, throwOnError);
}

bool FileIsWritableDir(std::string_view folder) {
  if (FileIsReadOnly(folder)) return false;
  // A name of its own, so that the probe neither destroys a file nor meets another probe.
  const std::optional<std::string> probe = platform::CreateUniqueFile(folder, "kelWTest");
  return probe && FileDelete(*probe, true, true);
}

void CheckCopySpace(std::string_view source, std::string_view target, bool recurse) {
  KelFileInfo info;
  if (!FileGetInfo(source, info)) Throw<KelFileExcept>(kPathMissing, source);
  const keLongLong needed = (info.attributes & kAttributeFolder) != 0 ? DirSize(info.fullPath, recurse) : info.size;
  CheckSpace(needed, PathDirectory(GetFullPath(target, true)));
}

void CheckListSpace(const std::deque<KelFileInfo>& entries, std::string_view target) {
  CheckSpace(SumFileSizes(entries), PathDirectory(target));
}

bool DirCopy(std::string_view source, std::string_view target, bool recurse, OverwriteMode mode) {
  return TransferTree(platform::CopyFile, source, target, recurse, mode);
}

bool DirMove(std::string_view source, std::string_view target, bool recurse, OverwriteMode mode) {
  if (!TransferTree(platform::Move, source, target, recurse, mode)) return false;
  std::deque<KelFileInfo> left;
  return !DirList(source, "*.*", left, true) && DirRemove(source, true, true, true);
}

bool DirCopyFiles(std::string_view source, std::string_view target, std::string_view mask, std::string_view extension,
                  OverwriteMode mode, bool recurse) {
  return TransferFiles(platform::CopyFile, source, target, mask, extension, mode, recurse);
}

bool DirMoveFiles(std::string_view source, std::string_view target, std::string_view mask, std::string_view extension,
                  OverwriteMode mode, bool recurse) {
  return TransferFiles(platform::Move, source, target, mask, extension, mode, recurse);
}

bool TargetsExist(const std::deque<std::string>& paths, std::string_view targetFolder, std::string_view extension,
                  bool requireAll, std::string* first) {
  const platform::FolderNameCache cache;
  for (const std::string& path : paths) {
    const std::string target = platform::JoinPath(targetFolder, TargetName(path, extension));
    if (FileExists(target) == requireAll) continue;
    if (!requireAll && first != nullptr) *first = target;
    return !requireAll;
  }
  return requireAll;
}

bool TargetsExist(const std::deque<KelFileInfo>& entries, std::string_view targetFolder, std::string_view extension,
                  bool requireAll, std::string* first) {
  std::deque<std::string> paths;
  for (const KelFileInfo& entry : entries) paths.push_back(entry.fullPath);
  return TargetsExist(paths, targetFolder, extension, requireAll, first);
}

bool DirRemove(std::string_view folder, bool recurse, bool clearReadOnly, bool throwOnError) {
  FileExists(folder, true);
  return DirRemoveTree(folder, recurse, clearReadOnly, throwOnError);
}

bool DirRemoveTree(std::string_view folder, bool recurse, bool clearReadOnly, bool throwOnError) {
  const std::string path = PathRemoveSlash(folder);
  // A link to a folder is not emptied: what it points to belongs to another tree.
  if (platform::IsFolder(path) && !platform::IsLink(path)) {
    if (clearReadOnly) FileSetAttributes(path, kAttributeReadOnly, false);
    if ((!recurse || DirDeleteFiles(path, "*.*", clearReadOnly, true)) && platform::RemoveFolder(path)) return true;
  }
  if (throwOnError) Throw<KelFileExcept>(kDirNotDeleted, path);
  return false;
}

bool DirDeleteFiles(std::string_view folder, std::string_view mask, bool clearReadOnly, bool recurse) {
  DirExists(folder, true);
  std::deque<KelFileInfo> entries;
  DirListWalk(folder, mask, entries, false, true);
  return std::ranges::all_of(entries, [&](const KelFileInfo& entry) {
    if ((entry.attributes & kAttributeReadOnly) != 0) {
      if (!clearReadOnly) Throw<KelFileExcept>(kFileNotDeleted, entry.fullPath);
      FileSetAttributes(entry.fullPath, kAttributeReadOnly, false);
    }
    if ((entry.attributes & kAttributeFolder) == 0) return platform::RemoveFile(entry.fullPath);
    return !recurse || DirRemoveTree(entry.fullPath, true, clearReadOnly, true);
  });
}

}  // namespace keldb

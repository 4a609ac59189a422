#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "utils/file/KelFileInfo.h"

// Copying, moving and removing files and folder trees. Every transfer first checks that the source exists
// (kPathMissing) and that the target folder is writable (kPathNotWritable) and has room (kPathNoSpace); these raise
// KelFileExcept whatever `throwOnError` says. A transfer onto itself, or of a folder into its own subtree, answers
// false and touches nothing.
namespace keldb {

// What happens when a target exists.
enum class OverwriteMode {
  kRefuse = 0,   // A single file answers false; a tree raises kPathExists before anything is transferred.
  kSkip = 1,     // A single file answers false; in a tree the file is left out.
  kReplace = 2,  // A read-only target cannot be replaced.
  kForce = 3,    // A read-only target is replaced too.
};

// Into a folder, under the source's name; an extension that is not empty replaces the source's. A source that is a
// folder raises kNotAFile. With `throwOnError` a failed transfer raises KelExceptSys.
bool FileCopy(std::string_view source, std::string_view targetFolder, std::string_view extension, OverwriteMode mode,
              bool throwOnError = false);
bool FileMove(std::string_view source, std::string_view targetFolder, std::string_view extension, OverwriteMode mode,
              bool throwOnError = false);

bool FileCopyAs(std::string_view source, std::string_view targetFolder, std::string_view name, OverwriteMode mode,
                bool throwOnError = false);

// Takes a whole target path, and moves folders too.
bool FileMoveAs(std::string_view source, std::string_view target, OverwriteMode mode, bool throwOnError = false);

// Whether a file can be created in the folder.
bool FileIsWritableDir(std::string_view folder);

// The checks described above, for the folder part of `target`.
void CheckCopySpace(std::string_view source, std::string_view target, bool recurse);
void CheckListSpace(const std::deque<KelFileInfo>& entries, std::string_view target);

// Into the target folder under the source's own name. Folders without files are not carried over, and a source
// without any answers false. A source that is no folder raises kNotADirectory. DirMove removes the source only when
// no file is left in it.
bool DirCopy(std::string_view source, std::string_view target, bool recurse, OverwriteMode mode);
bool DirMove(std::string_view source, std::string_view target, bool recurse, OverwriteMode mode);

// The files that match the mask. Goes on after a failure; false when there was one, or when nothing matches. A folder
// that cannot be listed is a failure, and so is a file whose name differs only in case from one before it.
bool DirCopyFiles(std::string_view source, std::string_view target, std::string_view mask, std::string_view extension,
                  OverwriteMode mode, bool recurse);
bool DirMoveFiles(std::string_view source, std::string_view target, std::string_view mask, std::string_view extension,
                  OverwriteMode mode, bool recurse);

// Whether any, or all, of the files have a namesake directly in the target folder. `first` receives the first such.
bool TargetsExist(const std::deque<std::string>& paths, std::string_view targetFolder, std::string_view extension,
                  bool requireAll, std::string* first = nullptr);
bool TargetsExist(const std::deque<KelFileInfo>& entries, std::string_view targetFolder, std::string_view extension,
                  bool requireAll, std::string* first = nullptr);

// Removal stops at the first failure, which with `throwOnError` raises kDirNotDeleted. A read-only entry raises
// kFileNotDeleted unless `clearReadOnly` is set. A missing folder raises kPathMissing, except in DirRemoveTree.
bool DirRemove(std::string_view folder, bool recurse, bool clearReadOnly, bool throwOnError = false);
bool DirRemoveTree(std::string_view folder, bool recurse, bool clearReadOnly, bool throwOnError = false);

// Deletes the files that match the mask, and with `recurse` the subfolders that match it, whole.
bool DirDeleteFiles(std::string_view folder, std::string_view mask, bool clearReadOnly, bool recurse);

}  // namespace keldb

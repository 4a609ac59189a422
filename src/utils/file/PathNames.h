#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Paths as text. '\' and '/' both separate, and a separator that is added is of the kind the path already uses.
// Comparisons are exact, with case. Errors are KelFileExcept unless stated.
namespace keldb {

// An empty path stays empty.
std::string PathAddSlash(std::string_view path);

// Removes one trailing separator.
std::string PathRemoveSlash(std::string_view path);

// The colon of a drive counts as a separator here.
bool PathEndsWithSeparator(std::string_view path);
inline bool PathEndsWithName(std::string_view path) { return !PathEndsWithSeparator(path); }

std::string PathFileName(std::string_view path, bool withExtension = true);
std::string PathExtension(std::string_view path, bool withDot = true);

// The dot of `extension` is optional; an empty extension removes the path's.
std::string PathChangeExtension(std::string_view path, std::string_view extension);

// Absolute paths start with '/', a drive letter and a colon, or two backslashes. In any other path a colon is
// misplaced: the path counts as relative, or raises kNotADirectoryName.
bool PathIsAbsolute(std::string_view path, bool throwOnError = false);
bool PathIsRelative(std::string_view path, bool throwOnError = false);

// The folders on the way to a path, one for each call, starting from position 0; empty when there are no more. A root
// is no such folder, and a network path has none.
std::string PathNextPrefix(std::string_view path, size_t& position);

// On failure the path itself, or kPathMissing.
std::string GetFullPath(std::string_view path, bool throwOnError = false);

// Failures are KelExceptSys. SetCurrentDir answers the folder that was current before.
std::string GetCurrentDir(bool throwOnError = false);
std::string SetCurrentDir(std::string_view path, bool throwOnError = false);

// Everything before the last name. A relative path is made absolute first unless `keepRelative` is set.
std::string PathDirectory(std::string_view path, bool withSeparator = true, bool keepRelative = false);

// The folder of `path`, moved from under `root` to under `newRoot`. Both roots end with a separator; the second form
// adds it. A path that is not in the root raises kNotADirectoryName.
std::string PathRebase(std::string_view root, std::string_view newRoot, std::string_view path,
                       bool keepRelative = false);
std::string PathRebaseFolders(std::string_view root, std::string_view newRoot, std::string_view path,
                              bool keepRelative = false);

// Whether the text of `path` lies strictly below that of `folder`. A relative argument stands for its folder part.
// platform::IsWithin asks the disk instead.
bool PathIsUnder(std::string_view folder, std::string_view path);

}  // namespace keldb

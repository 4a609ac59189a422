#pragma once

#include <optional>
#include <string>
#include <string_view>

// Paths as the rest of the system writes them: '\' and '/' both separate, and names match without regard to letter
// case. Every function of this layer that takes a path accepts that form; only code that hands a path to another
// library needs ResolvePath. A path with a drive letter or a network name is fine as text, but is never found on disk.
namespace keldb::platform {

inline constexpr std::string_view kSeparators = "\\/";

constexpr bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The kind of separator to add to `path`: the first one it holds, a backslash when it holds none.
char SeparatorOf(std::string_view path);

// `folder` and `name` with a separator between them, unless the folder is empty or already ends with one.
std::string JoinPath(std::string_view folder, std::string_view name);

// Whether a name matches a mask of '*' and '?', without regard to case. "*.*" matches every name.
bool MatchesMask(std::string_view mask, std::string_view name);

// The path in the system's own spelling: '/' separators, no trailing one, and each name that exists in the case it has
// on disk (the exact spelling wins). Names that do not exist yet stay as given. Empty when the text cannot name a file.
std::string ResolvePath(std::string_view path);

// Resolving a name that does not exist reads its whole folder. While one of these lives, its thread reads each folder
// only once, which keeps the creation of many files linear. Names that others create meanwhile match only exactly.
class FolderNameCache {
 public:
  FolderNameCache();
  ~FolderNameCache();
  FolderNameCache(const FolderNameCache&) = delete;
  FolderNameCache& operator=(const FolderNameCache&) = delete;
};

// The path made absolute against the current folder, with "." and ".." worked out as text. A trailing separator
// stays. Empty when the path is empty or the current folder is unknown.
std::string AbsolutePath(std::string_view path);

// The one spelling that all paths to the same place share: resolved, absolute, free of symbolic links and without a
// trailing separator. The path need not exist. Empty when the text cannot name a file.
std::string CanonicalPath(std::string_view path);

// Whether `path` is `folder` itself or lies below it, however either is spelled.
bool IsWithin(std::string_view folder, std::string_view path);

std::optional<std::string> CurrentFolder();
[[nodiscard]] bool SetCurrentFolder(std::string_view folder);

// The folder for temporary files, with a trailing separator.
std::string TempFolder();

}  // namespace keldb::platform

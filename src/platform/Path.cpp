/*
 * Turns paths written with either separator and in any letter case into names that Linux system
 * calls find. ResolvePath first tries the text as given, and only when that is not on disk does it
 * go name by name through SpellingOnDisk, which reads folders. CanonicalPath adds the current
 * folder and follows links on top of this, and IsWithin compares two such results. Folder listings
 * are kept per thread while a FolderNameCache lives. AbsolutePath and MatchesMask work on text
 * alone, apart from the current folder.
 */
#include "platform/Path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "platform/Ascii.h"
#include "platform/NativePath.h"
#include "platform/SystemError.h"

namespace keldb::platform {
namespace {

// A letter and a colon are enough, so a plain name such as "a:b" counts as well.
bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && ToUpperAscii(path[0]) >= 'A' && ToUpperAscii(path[0]) <= 'Z';
}

// Only backslashes mark a network name: "//host/x" goes on as the ordinary path "/host/x".
bool IsForeign(std::string_view path) { return HasDrive(path) || path.starts_with("\\\\"); }

// The names are views into `path`, which must outlive them. Repeated and outer separators give no
// empty names: "\a//b\" gives "a" and "b".
std::vector<std::string_view> SplitNames(std::string_view path) {
  std::vector<std::string_view> names;
  size_t start = path.find_first_not_of(kSeparators);
  while (start != std::string_view::npos) {
    const size_t end = path.find_first_of(kSeparators, start);
    names.push_back(path.substr(start, end - start));
    start = path.find_first_not_of(kSeparators, end);
  }
  return names;
}

// An empty folder begins a relative path. An empty name just adds the trailing slash: "/a" gives
// "/a/", while "/" stays "/".
std::string Below(const std::string& folder, std::string_view name) {
  return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + std::string(name);
}

// lstat looks at the name itself, so a link whose target is gone still counts as taken.
bool NameIsTaken(const std::string& resolved) {
  struct stat status {};
  return lstat(resolved.c_str(), &status) == 0;
}

// From the folded names of a folder to their spellings.
using Spellings = std::unordered_map<std::string, std::string>;

thread_local int cacheHolders = 0;
thread_local std::unordered_map<std::string, Spellings> cachedFolders;

// A folder that cannot be read gives no spellings, so names in it stay as given. Where names
// differ only in case, ReadNames sorts "LOG" before "log" and try_emplace keeps the first.
Spellings ReadSpellings(const std::string& folder) {
  std::vector<std::string> names;
  native::ReadNames(folder.empty() ? "." : folder, names);
  Spellings spellings;
  for (const std::string& name : names) spellings.try_emplace(Folded(name), name);
  return spellings;
}

// A name that is not there is entered as given, since that is how the caller would create it.
std::string Spell(Spellings& spellings, std::string_view name) {
  // In a cached listing the new entry stays: after "Out" was asked for, "OUT" gives "Out" too.
  return spellings.try_emplace(Folded(name), name).first->second;
}

std::string SpellingOnDisk(const std::string& folder, std::string_view name) {
  // The exact name goes first, so with both "a" and "A" on disk the caller gets the one it wrote.
  if (NameIsTaken(Below(folder, name))) return std::string(name);
  if (cacheHolders == 0) {
    Spellings spellings = ReadSpellings(folder);
    return Spell(spellings, name);
  }
  // The key is the folder as spelled so far, so a relative one relies on the current folder
  // staying the same while the cache is held.
  const auto [cached, isNew] = cachedFolders.try_emplace(folder);
  if (isNew) cached->second = ReadSpellings(folder);
  return Spell(cached->second, name);
}

}  // namespace

char SeparatorOf(std::string_view path) {
  const size_t first = path.find_first_of(kSeparators);
  return first == std::string_view::npos ? '\\' : path[first];
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && !IsSeparator(path.back())) path += SeparatorOf(path);
  return path.append(name);
}

// Only the latest '*' is ever widened. With "*ab" and "aab", 'b' fails against the second 'a', so
// the star takes one character and "ab" is tried again from there.
bool MatchesMask(std::string_view mask, std::string_view name) {
  if (mask == "*.*") return true;
  size_t m = 0;
  size_t n = 0;
  size_t afterStar = 0;  // Where to try again when the latest '*' has to take one more character; 0 before any.
  size_t starEnd = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      afterStar = ++m;
      starEnd = n;
    } else if (m < mask.size() && (mask[m] == '?' || ToUpperAscii(mask[m]) == ToUpperAscii(name[n]))) {
      ++m;
      ++n;
    } else if (afterStar != 0) {
      m = afterStar;
      n = ++starEnd;
    } else {
      return false;
    }
  }
  // The name is used up, so what is left of the mask may only be stars: "a*" matches "a".
  return mask.find_first_not_of('*', m) == std::string_view::npos;
}

std::string ResolvePath(std::string_view path) {
  // A system call would stop at an embedded null character and reach another file.
  if (path.empty() || IsForeign(path) || path.find('\0') != std::string_view::npos) return {};
  const std::vector<std::string_view> names = SplitNames(path);
  const std::string root = IsSeparator(path.front()) ? "/" : "";

  std::string resolved = root;
  for (std::string_view name : names) resolved = Below(resolved, name);
  // The common case of an exact path costs one lstat and reads no folder.
  if (NameIsTaken(resolved)) return resolved;

  resolved = root;
  // Each name is looked up in the folder already spelled before it, so the walk must go from the
  // outermost name inwards.
  for (std::string_view name : names) resolved = Below(resolved, SpellingOnDisk(resolved, name));
  return resolved;
}

FolderNameCache::FolderNameCache() { ++cacheHolders; }

FolderNameCache::~FolderNameCache() {
  // Holders may be nested; the listings go with the last one. The count is per thread, so a holder
  // must end on the thread that made it.
  if (--cacheHolders == 0) cachedFolders.clear();
}

std::string AbsolutePath(std::string_view path) {
  if (path.empty() || IsForeign(path)) return std::string(path);
  std::string whole(path);
  if (!IsSeparator(path.front())) {
    const std::optional<std::string> current = CurrentFolder();
    if (!current) return {};
    whole = JoinPath(*current, path);
  }
  // With "/home" as the current folder, "a\..\b\" becomes "/home/b/". A ".." at the root is
  // dropped.
  std::vector<std::string_view> kept;
  for (std::string_view name : SplitNames(whole)) {
    if (name == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (name != ".") {
      kept.push_back(name);
    }
  }
  std::string absolute = "/";
  for (std::string_view name : kept) absolute = Below(absolute, name);
  return IsSeparator(path.back()) ? Below(absolute, "") : absolute;
}

std::string CanonicalPath(std::string_view path) {
  const std::string resolved = ResolvePath(path);
  if (resolved.empty()) return {};
  std::string canonical = resolved.front() == '/' ? "/" : CurrentFolder().value_or("");
  if (canonical.empty()) return {};
  // Name by name, because ".." can lead out of a folder that does not exist and back to a link that does.
  for (std::string_view name : SplitNames(resolved)) {
    // Links before this point are already replaced where they exist, so the parent taken here is
    // the real one and not the folder that holds the link.
    if (name == "..") {
      canonical = native::Parent(canonical);
    } else if (name != ".") {
      // Spelled again although `resolved` was: in "missing/../DATA", ResolvePath could not look up
      // DATA through the missing folder, but here the walk is back in one that exists.
      canonical = Below(canonical, SpellingOnDisk(canonical, name));
      char real[PATH_MAX];
      // When realpath fails, the name does not exist or cannot be reached, and the text built so
      // far stands.
      if (realpath(canonical.c_str(), real) != nullptr) canonical = real;
    }
  }
  return canonical;
}

bool IsWithin(std::string_view folder, std::string_view path) {
  const std::string outer = CanonicalPath(folder);
  const std::string inner = CanonicalPath(path);
  if (outer.empty() || inner.empty()) return false;
  // The added slashes keep "/data2" from counting as below "/data", and let a folder count as
  // within itself.
  if (NameIsTaken(outer)) return Below(inner, "").starts_with(Below(outer, ""));
  // Names that do not exist yet have no spelling on disk, and would still come to mean the same place.
  return Folded(Below(inner, "")).starts_with(Folded(Below(outer, "")));
}

std::optional<std::string> CurrentFolder() {
  char folder[PATH_MAX];
  if (getcwd(folder, sizeof folder) != nullptr) return folder;
  FailWithErrno();
  return std::nullopt;
}

// The current folder belongs to the whole process, so relative paths on other threads change with
// it.
bool SetCurrentFolder(std::string_view folder) {
  const std::string resolved = native::Resolve(folder);
  return !resolved.empty() && (chdir(resolved.c_str()) == 0 || native::FailAt(resolved));
}

std::string TempFolder() {
  const char* folder = std::getenv("TMPDIR");
  return JoinPath(folder != nullptr && *folder != '\0' ? folder : "/tmp", "");
}

namespace native {

std::string Resolve(std::string_view path) {
  std::string resolved = ResolvePath(path);
  if (resolved.empty()) Fail(kPathNotFound);
  return resolved;
}

// "a/b" gives "a", and "/a" gives "/" because at least one character is kept.
std::string Parent(const std::string& resolved) {
  const size_t last = resolved.rfind('/');
  return last == std::string::npos ? "." : resolved.substr(0, std::max<size_t>(last, 1));
}

// Call it right after the failed system call. Both tests of errno come before NameIsTaken, whose
// lstat may overwrite it.
bool FailAt(const std::string& resolved) {
  if (errno == ENOTDIR) return Fail(kPathNotFound);
  if (errno != ENOENT) return FailWithErrno();
  return Fail(NameIsTaken(Parent(resolved)) ? kFileNotFound : kPathNotFound);
}

bool ReadNames(const std::string& resolved, std::vector<std::string>& names) {
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(resolved.c_str()), closedir);
  if (!folder) return false;
  while (true) {
    // readdir answers null both at the end and on failure; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    const dirent* entry = readdir(folder.get());
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  if (errno != 0) return false;
  std::ranges::sort(names, [](const std::string& a, const std::string& b) {
    // Names equal but for case fall back to byte order, which keeps the result independent of the
    // order on disk.
    if (EqualsNoCase(a, b)) return a < b;
    return std::ranges::lexicographical_compare(a, b, {}, ToUpperAscii, ToUpperAscii);
  });
  return true;
}

}  // namespace native
}  // namespace keldb::platform

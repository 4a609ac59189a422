#include "utils/file/PathNames.h"

#include <algorithm>

#include "platform/Path.h"
#include "platform/SystemError.h"
#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

using platform::IsSeparator;
using platform::kSeparators;

constexpr size_t kNone = std::string_view::npos;

// The position of the character that ends the folder part.
size_t FolderEnd(std::string_view path) {
  const size_t separator = path.find_last_of(kSeparators);
  return separator != kNone ? separator : path.rfind(':');
}

size_t ExtensionStart(std::string_view path) {
  const size_t last = path.find_last_of("\\/.");
  return last != kNone && path[last] == '.' ? last : kNone;
}

bool StartsWithPath(std::string_view path, std::string_view start) {
  const auto same = [](char a, char b) { return a == b || (IsSeparator(a) && IsSeparator(b)); };
  return std::ranges::equal(path.substr(0, start.size()), start, same);
}

}  // namespace

std::string PathAddSlash(std::string_view path) { return platform::JoinPath(path, ""); }

std::string PathRemoveSlash(std::string_view path) {
  if (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
  return std::string(path);
}

bool PathEndsWithSeparator(std::string_view path) {
  return !path.empty() && (IsSeparator(path.back()) || path.back() == ':');
}

std::string PathFileName(std::string_view path, bool withExtension) {
  const std::string_view name = path.substr(FolderEnd(path) + 1);
  return withExtension ? std::string(name) : PathChangeExtension(name, "");
}

std::string PathExtension(std::string_view path, bool withDot) {
  const size_t dot = ExtensionStart(path);
  return dot == kNone ? "" : std::string(path.substr(withDot ? dot : dot + 1));
}

std::string PathChangeExtension(std::string_view path, std::string_view extension) {
  std::string changed = PathRemoveSlash(path);
  changed.resize(std::min(changed.size(), ExtensionStart(changed)));
  if (extension.starts_with('.')) extension.remove_prefix(1);
  if (!extension.empty()) changed.append(".").append(extension);
  return changed;
}

bool PathIsAbsolute(std::string_view path, bool throwOnError) {
  if (path.starts_with('/')) return true;
  const size_t colon = path.find(':');
  if (colon == kNone) return path.starts_with("\\\\");
  if (colon != 1 && throwOnError) Throw<KelFileExcept>(kNotADirectoryName, path);
  return colon == 1;
}

bool PathIsRelative(std::string_view path, bool throwOnError) { return !PathIsAbsolute(path, throwOnError); }

std::string PathNextPrefix(std::string_view path, size_t& position) {
  size_t end = path.find_first_of(kSeparators, position);
  if (end != kNone && (end == 0 ? path.front() == '/' : path[end - 1] == ':')) {
    end = path.find_first_of(kSeparators, end + 1);
  }
  if (end == kNone) return {};
  position = end + 1;
  return std::string(path.substr(0, end));
}

std::string GetFullPath(std::string_view path, bool throwOnError) {
  std::string full = platform::AbsolutePath(path);
  if (!full.empty()) return full;
  if (throwOnError) Throw<KelFileExcept>(kPathMissing, path);
  return std::string(path);
}

std::string GetCurrentDir(bool throwOnError) {
  const std::optional<std::string> folder = platform::CurrentFolder();
  if (!folder && throwOnError) Throw<KelExceptSys>(platform::LastError());
  return folder.value_or("");
}

std::string SetCurrentDir(std::string_view path, bool throwOnError) {
  std::string previous = GetCurrentDir(throwOnError);
  if (!platform::SetCurrentFolder(path) && throwOnError) Throw<KelExceptSys>(platform::LastError());
  return previous;
}

std::string PathDirectory(std::string_view path, bool withSeparator, bool keepRelative) {
  const std::string whole = !keepRelative && PathIsRelative(path, true) ? GetFullPath(path, true) : std::string(path);
  const size_t end = FolderEnd(whole);
  if (end != kNone) return whole.substr(0, withSeparator ? end + 1 : end);
  const std::string folder = keepRelative ? "." : GetCurrentDir(true);
  return withSeparator ? PathAddSlash(folder) : PathRemoveSlash(folder);
}

std::string PathRebase(std::string_view root, std::string_view newRoot, std::string_view path, bool keepRelative) {
  const std::string from = PathDirectory(root, true, keepRelative);
  const std::string to = PathDirectory(newRoot, true, keepRelative);
  const std::string folder = PathDirectory(path, true, keepRelative);
  if (!StartsWithPath(folder, from)) Throw<KelFileExcept>(kNotADirectoryName, from, folder);
  return folder.size() == from.size() ? to : platform::JoinPath(to, folder.substr(from.size()));
}

std::string PathRebaseFolders(std::string_view root, std::string_view newRoot, std::string_view path,
                              bool keepRelative) {
  return PathRebase(PathAddSlash(root), PathAddSlash(newRoot), path, keepRelative);
}

bool PathIsUnder(std::string_view folder, std::string_view path) {
  const auto reduce = [](std::string_view text) {
    return PathIsRelative(text, true) ? PathDirectory(text) : std::string(text);
  };
  const std::string outer = PathAddSlash(reduce(folder));
  const std::string inner = reduce(path);
  return inner.size() > outer.size() && StartsWithPath(inner, outer);
}

}  // namespace keldb

/*
 * Lists the entries that fit a path or mask and describes them by attribute flags. The overload
 * for a pattern splits it into folder and mask and passes them to the other, which reads the
 * folder.
 */
#include "utils/file/FileLookup.h"

#include "platform/Path.h"
#include "utils/file/FileOperations.h"

namespace keldb {

using platform::FileKind;
using platform::FileStatus;

std::vector<FileStatus> FindEntries(std::string_view folder, std::string_view mask, bool* incomplete) {
  const std::optional<std::vector<FileStatus>> listed = platform::ListFolder(folder, mask, incomplete);
  if (!listed) {
    if (incomplete != nullptr) *incomplete = true;
    return {};
  }
  std::vector<FileStatus> entries;
  // Order matters to DirExists, which looks at the first entry only: when the mask matches ".", it
  // sees a folder.
  for (const char* dots : {".", ".."}) {
    if (platform::MatchesMask(mask, dots)) entries.push_back({.name = dots, .kind = FileKind::kFolder});
  }
  entries.insert(entries.end(), listed->begin(), listed->end());
  return entries;
}

std::vector<FileStatus> FindEntries(std::string_view pattern) {
  // The literal name goes first, so a file whose name really contains "*" is found as itself.
  if (const std::optional<FileStatus> status = platform::GetStatus(pattern)) return {*status};
  // Without a separator, npos + 1 wraps to 0 and the whole pattern is the mask. "docs/a*.txt"
  // gives 5: folder "docs/", mask "a*.txt".
  const size_t nameStart = pattern.find_last_of(platform::kSeparators) + 1;
  const std::string_view mask = pattern.substr(nameStart);
  // Reading the folder costs time in proportion to its size, which a plain name must not.
  if (mask.find_first_of("*?") == std::string_view::npos && !platform::Exists(pattern)) return {};
  return FindEntries(nameStart == 0 ? "." : pattern.substr(0, nameStart), mask);
}

bool IsDotEntry(const FileStatus& entry) { return entry.name == "." || entry.name == ".."; }

uint32_t AttributesOf(const FileStatus& entry) {
  uint32_t flags = entry.kind == FileKind::kFolder ? kAttributeFolder : kAttributeArchive;
  if (entry.readOnly) flags |= kAttributeReadOnly;
  if (entry.name.starts_with('.') && !IsDotEntry(entry)) flags |= kAttributeHidden;
  return flags;
}

}  // namespace keldb

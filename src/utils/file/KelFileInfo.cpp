#include "utils/file/KelFileInfo.h"

#include "platform/SystemError.h"
#include "utils/date/KelDateConversions.h"
#include "utils/error/KelExcept.h"
#include "utils/file/FileLookup.h"
#include "utils/file/PathNames.h"

namespace keldb {
namespace {

using kelDate::KelDateFromSeconds;
using kelDate::KelDateTime;
using platform::FileKind;
using platform::FileStatus;

bool IsSubfolder(const FileStatus& entry) { return entry.kind == FileKind::kFolder && !IsDotEntry(entry); }

KelFileInfo Describe(const std::string& folder, const FileStatus& entry) {
  return {.name = entry.name,
          .fullPath = folder + entry.name,
          .written = KelDateTime(KelDateFromSeconds(entry.written)),
          .created = KelDateTime(KelDateFromSeconds(entry.created)),
          .accessed = KelDateTime(KelDateFromSeconds(entry.accessed)),
          .size = entry.size,
          .attributes = AttributesOf(entry)};
}

}  // namespace

bool FileGetInfo(std::string_view path, KelFileInfo& info) {
  const std::vector<FileStatus> found = FindEntries(path);
  if (found.empty()) return false;
  info = Describe(PathDirectory(path.size() > 1 ? PathRemoveSlash(path) : path), found.front());
  return true;
}

bool DirListWalk(std::string_view folder, std::string_view mask, std::deque<KelFileInfo>& entries, bool recurse,
                 bool includeFolders, bool* incomplete) {
  if (folder.empty()) return false;
  const std::string here = PathAddSlash(folder);
  const std::vector<FileStatus> found = FindEntries(here, mask, incomplete);
  for (const FileStatus& entry : found) {
    if (entry.kind != FileKind::kFolder || (includeFolders && !IsDotEntry(entry))) {
      entries.push_back(Describe(here, entry));
    }
  }
  bool listed = !found.empty() && !entries.empty();
  if (!recurse) return listed;

  for (const FileStatus& entry : FindEntries(here, "*.*", incomplete)) {
    if (IsSubfolder(entry) && DirListWalk(here + entry.name, mask, entries, true, includeFolders, incomplete))
      listed = true;
  }
  return listed;
}

bool DirList(std::string_view folder, std::string_view mask, std::deque<KelFileInfo>& entries, bool recurse) {
  return DirListWalk(folder, mask, entries, recurse, false);
}

bool DirListPaths(std::string_view folder, std::string_view mask, std::deque<std::string>& paths, bool recurse) {
  std::deque<KelFileInfo> entries;
  const bool listed = DirList(folder, mask, entries, recurse);
  for (KelFileInfo& entry : entries) paths.push_back(std::move(entry.fullPath));
  return listed;
}

bool DirListSubdirPaths(std::string_view folder, std::string_view mask, std::deque<std::string>& paths) {
  const std::vector<FileStatus> found = FindEntries(folder, mask);
  for (const FileStatus& entry : found) {
    if (IsSubfolder(entry)) paths.push_back(PathAddSlash(folder) + entry.name);
  }
  return !found.empty();
}

keLongLong SumFileSizes(const std::deque<KelFileInfo>& entries) {
  keLongLong sum;
  for (const KelFileInfo& entry : entries) sum += entry.size;
  return sum;
}

keLongLong DirSize(std::string_view folder, bool recurse) {
  std::deque<KelFileInfo> entries;
  DirList(folder, "*.*", entries, recurse);
  return SumFileSizes(entries);
}

KelDateTime KelDateTimeFromFileTime(uint64_t fileTime) {
  kelDate::SystemTime time;
  kelDate::KelDateFileTimeToSystemTime(fileTime, time, true);
  return {time.year, time.month, time.day, time.hour, time.minute, time.second, false};
}

uint64_t KelDateTimeToFileTime(const KelDateTime& value) {
  uint64_t fileTime = 0;
  kelDate::KelDateSystemTimeToFileTime(kelDate::KelDateToSystemTime(value.GetData()), fileTime, true);
  return fileTime;
}

}  // namespace keldb

#include "server/admin/ArchiveFolder.h"

#include <map>

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "utils/error/KelExcept.h"
#include "utils/file/PathNames.h"
#include "utils/text/Format.h"
#include "utils/text/Numbers.h"
#include "utils/text/Strings.h"

namespace keldb {
namespace {

constexpr char kVolumeMask[] = "*.dcx";
constexpr char kDraftSuffix[] = ".part";

// One line for each volume: its size in decimal, a blank and its name.
constexpr char kSizeList[] = "volumes.txt";

std::vector<platform::FileStatus> List(const std::string& folder, std::string_view mask) {
  return platform::ListFolder(folder, mask).value_or(std::vector<platform::FileStatus>());
}

}  // namespace

ArchiveFolder::ArchiveFolder(std::string_view path) : path_(PathAddSlash(path)) {}

std::string ArchiveFolder::VolumeName(size_t number) { return FormatStr("%08zu.dcx", number); }

std::string ArchiveFolder::DraftPath(size_t number) const { return path_ + VolumeName(number) + kDraftSuffix; }

void ArchiveFolder::Publish(const std::vector<uint64_t>& sizes) const {
  std::string list;
  for (size_t i = 0; i < sizes.size(); ++i) list += std::to_string(sizes[i]) + ' ' + VolumeName(i) + '\n';
  bool published = platform::WriteFileAtomically(path_ + kSizeList, list);
  for (size_t i = sizes.size(); published && i-- > 0;) published = platform::Move(DraftPath(i), path_ + VolumeName(i));
  if (!published || !platform::SyncFolder(path_) || !platform::SyncFolder(path_ + "..")) Throw(kFileWriteError, path_);
}

void ArchiveFolder::DeleteVolumes() const {
  for (const std::string& mask : {std::string(kVolumeMask), std::string(kVolumeMask) + kDraftSuffix}) {
    for (const platform::FileStatus& volume : List(path_, mask)) platform::RemoveTree(path_ + volume.name);
  }
  platform::RemoveFile(path_ + kSizeList);
}

std::vector<std::string> ArchiveFolder::Volumes() const {
  std::multimap<int64_t, std::string> byNumber;
  for (const platform::FileStatus& file : List(path_, kVolumeMask))
    byNumber.emplace(StringToInt64(file.name), file.name);
  if (byNumber.empty() && !List(path_, std::string(kVolumeMask) + kDraftSuffix).empty()) {
    Throw(kFileReadError, path_, "the archive was never finished: its volumes are only drafts");
  }
  if (byNumber.empty()) Throw(kNotFound, path_);

  std::vector<std::string> names;
  for (const auto& [number, name] : byNumber) {
    if (number != std::ssize(names)) Throw(kFileReadError, path_ + VolumeName(names.size()));
    names.push_back(name);
  }
  if (CountStr(platform::ReadFile(LogPath()).value_or(""), "Opening archive: ") > names.size()) {
    Throw(kFileReadError, path_ + VolumeName(names.size()));
  }
  return names;
}

std::vector<uint64_t> ArchiveFolder::PublishedSizes() const {
  std::vector<std::string> lines;
  SplitChar(platform::ReadFile(path_ + kSizeList).value_or(""), lines, '\n');
  std::vector<uint64_t> sizes;
  for (const std::string& line : lines) {
    if (!line.empty()) sizes.push_back(static_cast<uint64_t>(StringToInt64(line)));
  }
  return sizes;
}

bool ArchiveFolder::IsArchive() const { return platform::IsFile(LogPath()) || !List(path_, kVolumeMask).empty(); }

ArchiveIdentity ArchiveFolder::Identity() const { return VolumeReader(path_ + VolumeName(0)).identity(); }

std::string ArchiveFolder::DatabaseName() const {
  try {
    return std::string(Identity().database());
  } catch (const DbDescError&) {
    return {};
  }
}

void ArchiveFolder::Delete() const {
  DeleteVolumes();
  platform::RemoveTree(LogPath());
  platform::RemoveFolder(path_);
}

}  // namespace keldb

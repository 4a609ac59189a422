#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/admin/ArchiveVolume.h"

namespace keldb {

// The folder of one archive: its volumes, its log, and the list of the volumes' sizes. Volumes have no end mark, so
// only that list shows that the last is missing or that one was cut between two blocks. Failures raise DbDescError.
class ArchiveFolder {
 public:
  explicit ArchiveFolder(std::string_view path);

  // "00000000.dcx" and so on.
  static std::string VolumeName(size_t number);

  // With a trailing separator.
  const std::string& path() const { return path_; }
  std::string LogPath() const { return path_ + "archive.log"; }

  // Writing. A volume is written under a name that no restore looks at. Publishing gives the synced volumes their real
  // names, the first one last, so that an archive is never restorable in part. kFileWriteError.
  std::string DraftPath(size_t number) const;
  void Publish(const std::vector<uint64_t>& sizes) const;
  void DeleteVolumes() const;

  // Reading.

  // The file names in the order of their numbers. kNotFound when there is none, kFileReadError when the numbers have a
  // gap or the log names more volumes.
  std::vector<std::string> Volumes() const;

  // The sizes with which the volumes were published; empty when the archive has no such list.
  std::vector<uint64_t> PublishedSizes() const;

  // Whether the folder holds a volume or the log of an archive, complete or not.
  bool IsArchive() const;

  // What the first volume says of the archive. kFileReadError when it cannot be read.
  ArchiveIdentity Identity() const;

  // The name of the archived database; empty when the archive does not tell.
  std::string DatabaseName() const;

  // Removes the archive's own files, and the folder if that leaves it empty.
  void Delete() const;

 private:
  std::string path_;
};

}  // namespace keldb

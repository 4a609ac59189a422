#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "server/admin/AdminLock.h"
#include "server/admin/ArchiveFolder.h"
#include "server/admin/ArchiveLog.h"
#include "server/admin/ArchiveVolume.h"

namespace keldb {

// Copies the files of a database into one archive, a block at a time. Unless it is finished, it leaves only its log
// behind. Failures raise DbDescError.
class ArchiveWriter {
 public:
  // Starts the log and the first volume in a folder that exists and is empty.
  ArchiveWriter(const AdminLock& lock, ArchiveFolder folder, uint32_t time, uint64_t volumeLimit);
  ~ArchiveWriter();

  // Nobody may have the database open. `blobFiles` are the registered ones, with their macros.
  void WriteDatabase(const std::vector<std::string>& blobFiles);

  // Returns when the archive is on disk and can be restored.
  void Finish();

 private:
  void WriteArchiveLogHeader();
  void OpenArchive();
  void CloseVolume();
  void WriteTablespace(const std::string& name);
  void WriteFilesByMask(std::string_view mask, std::string_view title, std::string_view label);
  void WriteCustomFileBlobs(const std::vector<std::string>& names);
  void WriteOwnFile(std::string_view name) { WriteFile(lock_.directory().PathOf(name), name, name); }
  void WriteFile(const std::string& path, std::string_view member, std::string_view nameInLog);
  void WriteBlocks(const std::string& path, std::string_view member);

  const AdminLock& lock_;
  const ArchiveFolder folder_;
  const ArchiveIdentity identity_;
  const uint64_t volumeLimit_;
  ArchiveLog log_;
  std::optional<VolumeWriter> volume_;
  std::vector<uint64_t> closedSizes_;
  std::set<std::string> written_;  // Canonical paths: a file may be reached under several names.
  std::vector<uint8_t> buffer_;
  bool finished_ = false;
};

}  // namespace keldb

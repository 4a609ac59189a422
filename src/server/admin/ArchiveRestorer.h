#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/admin/AdminLock.h"
#include "server/admin/ArchiveFolder.h"
#include "server/admin/ArchiveLog.h"
#include "server/admin/ArchiveVolume.h"

namespace keldb {

class FileSwap;

// Unpacks an archive into a work folder of a database, a block at a time on `threads` threads, proves it there, and
// only then puts it in the database's place. Failures raise DbDescError and leave the database as it was.
class ArchiveRestorer {
 public:
  // `blobFiles` are the registered ones, with their macros: the only files outside the directory that may be replaced.
  ArchiveRestorer(const AdminLock& lock, const std::vector<std::string>& blobFiles, ArchiveLog& log, size_t threads);
  ~ArchiveRestorer();

  // Every volume must be one of `identity`. kFileReadError for an archive that is incomplete, damaged or mixed,
  // kFileWriteError for a member that would land where it must not.
  void Unpack(const ArchiveFolder& archive, const std::vector<std::string>& volumes, const ArchiveIdentity& identity);

  // kDatabaseClosed or kServerError when the engine refuses a tablespace.
  void RebuildAllIndexes();

  // Nobody may have the database open.
  void SwapIn() const;

 private:
  struct Member {
    std::string target;  // Relative to the database directory, or absolute outside it.
    std::string staged;
  };

  void FindSurvivors(const std::string& folder);
  void RestoreVolume(VolumeReader& volume);
  void WriteBlock(std::string_view member, std::span<const uint8_t> data);
  void SwitchTo(std::string_view name);
  std::string TargetOf(std::string_view name) const;
  void RebuildIndexes(const std::string& name);
  void PlanRemovals(FileSwap& swap, const std::string& folder) const;

  const AdminLock& lock_;
  ArchiveLog& log_;
  const size_t threads_;
  const DatabaseDirectory work_;
  const DatabaseDirectory staged_;  // The database as the archive has it.

  // Canonical paths.
  std::vector<std::string> blobFiles_;
  std::vector<std::string> survivors_;  // Folders in the database directory that are no part of the database.

  std::map<std::string, Member, std::less<>> members_;  // By name in the archive.
  std::map<std::string, std::string> outside_;          // From target to staged file.
  const std::pair<const std::string, Member>* current_ = nullptr;
  platform::File output_;
  uint64_t outputSize_ = 0;
  bool provenComplete_ = false;
};

}  // namespace keldb

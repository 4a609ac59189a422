#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/admin/AdminLock.h"
#include "server/admin/ArchiveFolder.h"
#include "server/admin/ArchiveLog.h"
#include "server/admin/ArchivePacker.h"
#include "server/admin/ArchiveVolume.h"

namespace keldb {

// Copies the files of a database into one archive, a block at a time, packing blocks on `threads` threads. Unless it
// is finished, it leaves only its log behind. Failures raise DbDescError.
class ArchiveWriter {
 public:
  // Starts the log and the first volume in a folder that exists and is empty.
  ArchiveWriter(const AdminLock& lock, ArchiveFolder folder, uint32_t time, uint64_t volumeLimit, size_t threads);
  ~ArchiveWriter();

  // Nobody may have the database open. `blobFiles` are the registered ones, with their macros.
  void WriteDatabase(const std::vector<std::string>& blobFiles);

  // Returns when the archive is on disk and can be restored.
  void Finish();

 private:
  // What the archive gets, in order, and the lines of the log between the files. All is decided before the first block
  // is written, so that the files can be read ahead; the database is closed, so nothing changes meanwhile.
  struct Title {
    std::string text;
  };
  struct Missing {
    std::string name;
  };
  struct File {
    std::string path;
    std::string member;
    std::string nameInLog;
  };
  using Step = std::variant<Title, Missing, File, std::exception_ptr>;  // The last ends the archive.

  void WriteArchiveLogHeader();
  void OpenArchive();
  void CloseVolume();
  // These write the database's files into the archive by adding them, with their log lines, to the plan, which Write
  // then carries out step by step.
  void PlanDatabase(const std::vector<std::string>& blobFiles);
  void WriteTablespace(const std::string& name);
  void WriteFilesByMask(std::string_view mask, std::string_view title, std::string_view label);
  void WriteCustomFileBlobs(const std::vector<std::string>& names);
  void WriteOwnFile(std::string_view name) { WriteFile(lock_.directory().PathOf(name), name, name); }
  void WriteFile(const std::string& path, std::string_view member, std::string_view nameInLog);
  void Write(const Step& step);
  uint64_t Room() const;
  void WriteBlocks(std::string_view member);

  const AdminLock& lock_;
  const ArchiveFolder folder_;
  const ArchiveIdentity identity_;
  const uint64_t volumeLimit_;
  const size_t threads_;
  ArchiveLog log_;
  std::optional<VolumeWriter> volume_;
  std::vector<uint64_t> closedSizes_;
  std::vector<Step> plan_;
  std::set<std::string> planned_;  // Canonical paths: a file may be reached under several names.
  std::optional<ArchivePacker> packer_;
  bool finished_ = false;
};

}  // namespace keldb

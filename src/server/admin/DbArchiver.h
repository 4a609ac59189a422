#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "keldb/keldb.h"
#include "server/admin/ArchiveThreads.h"
#include "utils/error/ResultCode.h"

namespace keldb {

// Archives, restores and re-indexes the database of a user slot (docs/administration.md). The caller has checked the
// user's rights. The other users stay logged on and find the database closed meanwhile; while one of them is inside a
// transaction the answer is kTransactionActive. An operation that fails leaves the database as it was, and open.
class DbArchiver {
 public:
  static constexpr uint64_t kDefaultVolumeLimit = uint64_t{640} << 20;

  // A volume that has reached `volumeLimit` bytes gets no further block. `threads` pack and unpack the blocks; the
  // archive is the same byte for byte whatever their number.
  explicit DbArchiver(uint64_t volumeLimit = kDefaultVolumeLimit, size_t threads = ArchiveThreads())
      : volumeLimit_(volumeLimit), threads_(threads) {}

  // Writes an archive into a new folder of the `archivepath` of `alias`, named by the time in seconds since 1970.
  ResultCode Archive(std::string_view alias, SrvSlot slot) const;

  // Makes the database what it was at the archive. kNotFound when there is no such archive, kFileReadError when it is
  // incomplete or damaged, kFileWriteError when it names a file that is not the database's.
  ResultCode Restore(std::string_view alias, std::string_view archiveName, SrvSlot slot) const;

  // Rebuilds the keys of the tablespace that the user has open under the number `db`, or for -1 of every tablespace.
  ResultCode Reindex(SrvSlot slot, int32_t db) const;

  // The total size of an archive's volumes in bytes, in decimal. kFileReadError when there is no such folder.
  ResultCode ListArchives(SrvSlot slot, std::string_view archiveName, std::string& size) const;

 private:
  uint64_t volumeLimit_;
  size_t threads_;
};

}  // namespace keldb

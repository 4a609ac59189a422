#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/File.h"
#include "utils/container/MallocBuffer.h"
#include "utils/container/OrderedWork.h"

namespace keldb {

// Reads the files of an archive in turn, a block at a time, and packs the blocks on several threads while the writer
// stores the earlier ones. The blocks come out cut and packed exactly as one thread makes them, so the volumes do not
// depend on the number of threads.
//
// A block ends where the volume's room does, and that room depends on how small the blocks before it packed. A block
// is therefore read ahead only when the room is sure to hold all of it, even if every block before it grew in
// packing. Far from the volume's end that is always so; near it, the blocks are read one by one, each when its own
// room is known.
class ArchivePacker {
 public:
  struct Block {
    MallocBuffer stored;
    bool endsFile = false;
  };

  ArchivePacker(std::vector<std::string> paths, size_t threads);

  // The next block of the files in turn, of at most `room` (at least 1) bytes of file, packed. An empty file makes one
  // empty block. A file that cannot be read raises DbDescError when its turn comes: kLockError, kFileReadError.
  Block Next(uint64_t room);

 private:
  struct Source {
    platform::File file;
    uint64_t size = 0;
  };
  struct Job {
    std::shared_ptr<const Source> source;
    uint64_t offset = 0;
    uint64_t length = 0;
    MallocBuffer bytes;  // Read, then packed.
    std::exception_ptr failure;
  };

  void Fill(uint64_t room);
  // The block at the cursor. Unless it is the next to be stored, only when all of it fits the room.
  std::optional<Job> Read(uint64_t room, bool isNext);
  std::shared_ptr<const Source> Open(const std::string& path) const;

  const std::vector<std::string> paths_;
  size_t file_ = 0;
  std::shared_ptr<const Source> source_;  // Of file_, once opened.
  uint64_t offset_ = 0;
  bool failed_ = false;  // Nothing behind a failure is read.
  OrderedWork<Job> work_;
};

}  // namespace keldb

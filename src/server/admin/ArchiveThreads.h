#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>

namespace keldb {

// Packing a block at level 9 costs far more than reading or writing it, so an archive and a restore give the blocks to
// one thread per core. Each thread holds about two blocks of a megabyte; six threads make an archive some five times
// faster and keep its memory near 15 MB on any machine.
inline constexpr size_t kMaxArchiveThreads = 6;

// Enough blocks waiting that no thread runs dry while the writer stores the oldest. The memory that an archive or a
// restore holds is about this many blocks per thread, whatever the size of the database.
inline constexpr size_t kBlocksPerArchiveThread = 2;

inline size_t ArchiveThreads() {
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxArchiveThreads);
}

}  // namespace keldb

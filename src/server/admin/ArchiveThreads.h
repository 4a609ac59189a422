#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>

namespace keldb {

// Packing a block at level 9 costs far more than reading or writing it, so an archive and a restore give the blocks to
// one thread per core. Each thread holds about two blocks of a megabyte, and the memory that the heap keeps for each
// thread grows with their number faster than that: four threads make an archive three to four times faster and keep it
// near 10 MB on any machine, where six reached 20 MB on a busy one.
inline constexpr size_t kMaxArchiveThreads = 4;

// Enough blocks waiting that no thread runs dry while the writer stores the oldest. The memory that an archive or a
// restore holds is about this many blocks per thread, whatever the size of the database.
inline constexpr size_t kBlocksPerArchiveThread = 2;

inline size_t ArchiveThreads() {
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxArchiveThreads);
}

}  // namespace keldb

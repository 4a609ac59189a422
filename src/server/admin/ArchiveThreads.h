#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>

namespace keldb {

// Packing a block at level 9 costs far more than reading or writing it, so an archive and a restore give the blocks to
// one thread per core, up to eight: beyond that the memory of the blocks in flight grows faster than the time falls.
inline constexpr size_t kMaxArchiveThreads = 8;

// One block for each thread, and two more, so that no thread runs dry while the writer stores the oldest and the
// reader reads the next. A block in flight holds its megabyte as read and what it packs or unpacks to, so an archive
// or a restore holds about three megabytes per thread, whatever the size of the database.
inline size_t ArchiveBlocksInFlight(size_t threads) { return threads + 2; }

inline size_t ArchiveThreads() {
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxArchiveThreads);
}

}  // namespace keldb

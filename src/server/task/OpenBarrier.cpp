/*
 * Keeps a process-wide list of living barriers under one mutex, where each object enters itself on
 * construction and leaves on destruction, and Blocks searches it.
 */
#include "server/task/OpenBarrier.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/Path.h"

namespace keldb {
namespace {

std::mutex barriersMutex;  // A leaf.
std::vector<const OpenBarrier*> barriers;

}  // namespace

OpenBarrier::OpenBarrier(std::string_view directory) : directory_(platform::CanonicalPath(directory)) {
  const std::lock_guard lock(barriersMutex);
  barriers.push_back(this);
}

OpenBarrier::~OpenBarrier() {
  const std::lock_guard lock(barriersMutex);
  std::erase(barriers, this);
}

bool OpenBarrier::Blocks(std::string_view directory) {
  const std::lock_guard lock(barriersMutex);
  return std::ranges::any_of(barriers, [directory](const OpenBarrier* barrier) {
    // A thread is never held up by its own barrier. Both paths are canonical, so different
    // spellings of one directory still meet.
    return barrier->owner_ != std::this_thread::get_id() && barrier->directory_ == platform::CanonicalPath(directory);
  });
}

}  // namespace keldb

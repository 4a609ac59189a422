#include "server/session/KeptMemory.h"

#include <stdexcept>

#include "platform/Settings.h"
#include "utils/container/ByteSizes.h"

namespace keldb {
namespace {

// `keldb serve` refuses to start with a budget it cannot read; a program that embeds the server has the default.
size_t BudgetFromSettings() {
  try {
    return platform::MemoryBudget() * kMebibyte;
  } catch (const std::invalid_argument&) {
    return platform::kDefaultMemoryBudget * kMebibyte;
  }
}

}  // namespace

KeptMemory& KeptMemory::Instance() {
  static KeptMemory kept(BudgetFromSettings());
  return kept;
}

bool KeptMemory::Exchange(size_t from, size_t to) {
  const std::lock_guard lock(mutex_);
  if (to > from && (to > capacity_ / 2 || kept_ - from + to > capacity_)) return false;
  kept_ = kept_ - from + to;
  return true;
}

KeptMemory::Share::~Share() { Instance().Exchange(bytes_, 0); }

bool KeptMemory::Share::Resize(size_t bytes) {
  if (bytes == bytes_) return true;
  if (!Instance().Exchange(bytes_, bytes)) return false;
  bytes_ = bytes;
  return true;
}

}  // namespace keldb

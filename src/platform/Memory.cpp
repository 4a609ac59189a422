#include "platform/Memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace keldb::platform {

void PreferHugePages(const void* block, size_t size) {
  // The least that is sure to hold one aligned huge page.
  constexpr size_t kMinSize = size_t{4} << 20;
  if (size < kMinSize) return;
  const auto start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t intoPage = start % static_cast<uintptr_t>(getpagesize());
  madvise(reinterpret_cast<void*>(start - intoPage), size + intoPage, MADV_HUGEPAGE);
}

void ReturnFreedMemory() { malloc_trim(0); }

}  // namespace keldb::platform

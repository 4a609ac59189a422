#pragma once

#include <cstddef>

namespace keldb::platform {

// Says that a block of memory is about to be filled. A large one is then backed by huge pages where the system has
// them, which spares hundreds of page faults a megabyte. It is only a hint, and does nothing for a small block.
void PreferHugePages(const void* block, size_t size);

}  // namespace keldb::platform

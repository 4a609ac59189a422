#pragma once

#include <cstddef>

namespace keldb::platform {

// Says that a block of memory is about to be filled. A large one is then backed by huge pages where the system has
// them, which spares hundreds of page faults a megabyte. It is only a hint, and does nothing for a small block.
void PreferHugePages(const void* block, size_t size);

// Gives the memory that has been freed back to the system, which the allocator would otherwise keep for the process
// for ever. Worth its cost, a walk over the free lists, only once a large block or many small ones have been freed.
void ReturnFreedMemory();

}  // namespace keldb::platform

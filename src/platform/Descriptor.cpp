#include "platform/Descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace keldb::platform {

void UniqueDescriptor::Reset(int descriptor) noexcept {
  // Linux frees the descriptor even when close is interrupted, so it is never closed twice.
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = descriptor;
}

int OpenPipe(Pipe& pipe) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  pipe.reading.Reset(ends[0]);
  pipe.writing.Reset(ends[1]);
  return 0;
}

}  // namespace keldb::platform

#include "utils/container/KeVector.h"

#include "utils/error/KelExcept.h"

namespace keldb {

void ThrowKeVectorExcept() { throw KeVectorExcept(); }

}  // namespace keldb

#include "server/services/SrvSequence.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "utils/error/KelExcept.h"

namespace keldb {

std::optional<int32_t> SrvSequence::DrawReserved() {
  const int64_t next = int64_t{current_} + row_.step;
  const bool reserved = current_ != row_.value && (row_.step < 0 ? next >= row_.value : next <= row_.value);
  if (!reserved) return std::nullopt;
  return std::exchange(current_, static_cast<int32_t>(next));
}

int32_t SrvSequence::DrawAndReserve() {
  int64_t next = int64_t{current_} + row_.step;
  if (IsPastMaximum(next)) {
    if (!row_.recycle) Throw(kIdGenerationFailed);
    next = row_.minimum;
  }
  if (!std::in_range<int32_t>(next)) Throw(kIdGenerationFailed);

  // The block lies in the direction of the step, and ends where the sequence itself would.
  const int64_t block = std::max(row_.cacheSize, 0);
  const int64_t highest = row_.maximum != 0 ? row_.maximum : std::numeric_limits<int32_t>::max();
  const int64_t end = row_.step < 0 ? std::max<int64_t>(next - block, std::numeric_limits<int32_t>::min())
                                    : std::max(next, std::min(next + block, highest));
  row_.value = static_cast<int32_t>(end);
  return std::exchange(current_, static_cast<int32_t>(next));
}

}  // namespace keldb

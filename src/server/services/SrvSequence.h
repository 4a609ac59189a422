#pragma once

#include <cstdint>
#include <optional>

namespace keldb {

// A row of SEQUENCIES, without its name.
struct SequenceRow {
  bool operator==(const SequenceRow&) const = default;

  int32_t value = 0;    // The first value that nobody has been given or promised.
  int32_t minimum = 0;  // Where a recycling sequence starts again.
  int32_t maximum = 0;  // 0 for none.
  int32_t step = 0;
  int32_t cacheSize = 0;
  bool recycle = false;
};

// Where a sequence stands. The values from the current one up to, but without, the row's are reserved: they can be
// handed out without a write, and a crash skips them. So no value is ever handed out twice.
class SrvSequence {
 public:
  explicit SrvSequence(const SequenceRow& row) : row_(row), current_(row.value) {}

  const SequenceRow& row() const { return row_; }
  int32_t current() const { return current_; }

  // The next value, when it is a reserved one.
  std::optional<int32_t> DrawReserved();

  // The next value, which may be handed out only once row() has been stored. Throws DbDescError kIdGenerationFailed,
  // and changes nothing, when the value after it would pass the maximum without recycling, or not fit 32 bits.
  int32_t DrawAndReserve();

 private:
  bool IsPastMaximum(int64_t value) const { return row_.maximum != 0 && value > row_.maximum; }

  SequenceRow row_;
  int32_t current_;
};

}  // namespace keldb

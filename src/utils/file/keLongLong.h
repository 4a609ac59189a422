#pragma once

#include <compare>
#include <cstdint>

namespace keldb {

// An unsigned 64-bit size whose arithmetic never wraps: whatever does not fit raises KelExceptBaseArg with
// kValueNotAllowed and leaves the value as it was.
class keLongLong {
 public:
  constexpr keLongLong() = default;
  constexpr keLongLong(uint32_t low, uint32_t high) : value_(uint64_t{high} << 32 | low) {}
  constexpr keLongLong(uint64_t value) : value_(value) {}  // NOLINT: implicit
  constexpr keLongLong(uint32_t value) : value_(value) {}  // NOLINT: implicit
  keLongLong(int32_t value);                               // NOLINT: implicit

  constexpr uint64_t value() const { return value_; }
  constexpr uint32_t low() const { return static_cast<uint32_t>(value_); }
  constexpr uint32_t high() const { return static_cast<uint32_t>(value_ >> 32); }

  uint32_t ToULong() const;
  int32_t ToLong() const;

  keLongLong& operator+=(keLongLong other);
  keLongLong& operator-=(keLongLong other);
  keLongLong& operator+=(uint32_t amount);
  keLongLong& operator-=(uint32_t amount);

  // A negative amount works in the opposite direction.
  keLongLong& operator+=(int32_t amount);
  keLongLong& operator-=(int32_t amount);

  template <class Amount>
  keLongLong operator+(Amount amount) const {
    return keLongLong(*this) += amount;
  }

  template <class Amount>
  keLongLong operator-(Amount amount) const {
    return keLongLong(*this) -= amount;
  }

  friend constexpr auto operator<=>(keLongLong, keLongLong) = default;

 private:
  // `reported` is how the amount appears among the arguments of the error.
  keLongLong& Add(uint64_t amount, uint32_t reported);
  keLongLong& Subtract(uint64_t amount, uint32_t reported);

  uint64_t value_ = 0;
};

}  // namespace keldb

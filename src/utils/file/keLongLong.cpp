#include "utils/file/keLongLong.h"

#include <limits>

#include "utils/error/KelExcept.h"

namespace keldb {
namespace {

uint32_t Magnitude(int32_t negative) { return 0U - static_cast<uint32_t>(negative); }

}  // namespace

keLongLong::keLongLong(int32_t value) : value_(static_cast<uint32_t>(value)) {
  if (value < 0) Throw<KelExceptBaseArg>(kValueNotAllowed, high(), value);
}

uint32_t keLongLong::ToULong() const {
  if (high() != 0) Throw<KelExceptBaseArg>(kValueNotAllowed, high());
  return low();
}

int32_t keLongLong::ToLong() const {
  if (value_ > std::numeric_limits<int32_t>::max()) Throw<KelExceptBaseArg>(kValueNotAllowed, high(), low());
  return static_cast<int32_t>(value_);
}

keLongLong& keLongLong::operator+=(keLongLong other) { return Add(other.value_, other.high()); }

keLongLong& keLongLong::operator-=(keLongLong other) { return Subtract(other.value_, other.high()); }

keLongLong& keLongLong::operator+=(uint32_t amount) { return Add(amount, amount); }

keLongLong& keLongLong::operator-=(uint32_t amount) { return Subtract(amount, amount); }

keLongLong& keLongLong::operator+=(int32_t amount) {
  return amount < 0 ? *this -= Magnitude(amount) : *this += static_cast<uint32_t>(amount);
}

keLongLong& keLongLong::operator-=(int32_t amount) {
  return amount < 0 ? *this += Magnitude(amount) : *this -= static_cast<uint32_t>(amount);
}

keLongLong& keLongLong::Add(uint64_t amount, uint32_t reported) {
  if (amount > std::numeric_limits<uint64_t>::max() - value_) {
    Throw<KelExceptBaseArg>(kValueNotAllowed, high(), reported);
  }
  value_ += amount;
  return *this;
}

keLongLong& keLongLong::Subtract(uint64_t amount, uint32_t reported) {
  if (amount > value_) Throw<KelExceptBaseArg>(kValueNotAllowed, high(), reported);
  value_ -= amount;
  return *this;
}

}  // namespace keldb

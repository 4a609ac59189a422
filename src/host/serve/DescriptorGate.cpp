#include "host/serve/DescriptorGate.h"

namespace keldb::host {

DescriptorGate::Pass::~Pass() {
  if (gate_ != nullptr) gate_->Leave(kind_);
}

DescriptorGate::Pass DescriptorGate::Enter(bool isOwnAccount) {
  std::unique_lock lock(mutex_);
  if (!isOwnAccount) {
    changed_.wait(lock, [&] { return !isGivenOut_; });
    ++othersRunning_;
    return Pass(*this, Pass::Kind::kOther);
  }
  if (!isShort_) return Pass(*this, Pass::Kind::kFree);
  changed_.wait(lock, [&] { return !isGivenOut_; });
  isGivenOut_ = true;
  changed_.wait_for(lock, kPatience, [&] { return othersRunning_ == 0; });
  while (reserve_.Release()) {
  }
  return Pass(*this, Pass::Kind::kReserve);
}

std::optional<DescriptorGate::Pass> DescriptorGate::TryEnter() {
  const std::lock_guard lock(mutex_);
  if (isGivenOut_) return std::nullopt;
  ++othersRunning_;
  return Pass(*this, Pass::Kind::kOther);
}

void DescriptorGate::Refill() {
  const std::lock_guard lock(mutex_);
  if (isGivenOut_) return;
  reserve_.Refill();
  isShort_ = reserve_.held() < size_ || !reserve_.AreFree(size_);
}

void DescriptorGate::Leave(Pass::Kind kind) {
  const std::lock_guard lock(mutex_);
  switch (kind) {
    case Pass::Kind::kOther:
      if (--othersRunning_ == 0) changed_.notify_all();
      return;
    case Pass::Kind::kReserve:
      reserve_.Refill();
      isGivenOut_ = false;
      changed_.notify_all();
      return;
    case Pass::Kind::kFree:
      return;
  }
}

}  // namespace keldb::host

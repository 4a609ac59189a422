#include "host/serve/DescriptorGate.h"

namespace keldb::host {

DescriptorGate::Pass::~Pass() {
  if (gate_ != nullptr) gate_->Leave(kind_);
}

DescriptorGate::Pass DescriptorGate::Enter(bool isOwnAccount) {
  std::unique_lock lock(mutex_);
  if (!isOwnAccount) {
    changed_.wait(lock, [&] { return state_ == State::kHeld; });
    ++othersRunning_;
    return Pass(*this, Pass::Kind::kOther);
  }
  for (;;) {
    switch (state_) {
      case State::kHeld:
        if (!isShort_) return Pass(*this, Pass::Kind::kFree);
        GiveOut(lock);
        break;
      case State::kReleasing:
        // Only for the calls of others, which the one that gives the reserve out waits for.
        changed_.wait(lock, [&] { return state_ != State::kReleasing; });
        break;
      case State::kGivenOut:
        ++ownersSharing_;
        return Pass(*this, Pass::Kind::kReserve);
    }
  }
}

void DescriptorGate::GiveOut(std::unique_lock<std::mutex>& lock) {
  state_ = State::kReleasing;
  changed_.wait_for(lock, kPatience, [&] { return othersRunning_ == 0; });
  while (reserve_.Release()) {
  }
  state_ = State::kGivenOut;
  changed_.notify_all();
}

std::optional<DescriptorGate::Pass> DescriptorGate::TryEnter() {
  const std::lock_guard lock(mutex_);
  if (state_ != State::kHeld) return std::nullopt;
  ++othersRunning_;
  return Pass(*this, Pass::Kind::kOther);
}

void DescriptorGate::Refill() {
  const std::lock_guard lock(mutex_);
  switch (state_) {
    case State::kHeld:
      reserve_.Refill();
      isShort_ = reserve_.held() < size_ || !DescriptorReserve::AreFree(size_);
      return;
    case State::kReleasing:
      return;
    case State::kGivenOut:
      // The calls that share the reserve may use any of its descriptors, so it is taken back only when they would
      // find as many free again.
      if (DescriptorReserve::AreFree(2 * size_)) TakeBack();
      return;
  }
}

void DescriptorGate::TakeBack() {
  reserve_.Refill();
  isShort_ = reserve_.held() < size_ || !DescriptorReserve::AreFree(size_);
  state_ = State::kHeld;
  changed_.notify_all();
}

void DescriptorGate::Leave(Pass::Kind kind) {
  const std::lock_guard lock(mutex_);
  switch (kind) {
    case Pass::Kind::kOther:
      if (--othersRunning_ == 0) changed_.notify_all();
      return;
    case Pass::Kind::kReserve:
      // Once taken back early, the reserve may have been given out again meanwhile, and is then shared by this call's
      // successors too.
      if (--ownersSharing_ == 0 && state_ == State::kGivenOut) TakeBack();
      return;
    case Pass::Kind::kFree:
      return;
  }
}

}  // namespace keldb::host

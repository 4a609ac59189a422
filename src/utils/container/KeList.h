#pragma once

#include <cstdint>
#include <iterator>
#include <list>
#include <new>
#include <utility>

namespace keldb {

// A list of copies with a built-in cursor, which reports failure through a status and never throws.
//
//   for (list.First(); list.HasMore(); list.Next()) Use(*list.Current());
template <class T>
class KeList {
 public:
  enum class Status : int16_t { kOk, kFailed };

  KeList() = default;
  KeList(const KeList& other) { *this = other; }

  // The copy's cursor stands on the copy of the other's current item.
  KeList& operator=(const KeList& other) {
    if (this == &other) return *this;
    Clear();
    lastMove_ = other.lastMove_;
    added_ = other.added_;
    userValue_ = other.userValue_;
    status_ = Status::kOk;
    auto current = items_.end();
    for (auto item = other.items_.begin(); item != other.items_.end() && PushBack(*item) == Status::kOk; ++item) {
      if (item == other.current_) current = std::prev(items_.end());
    }
    current_ = current;
    return *this;
  }

  void Init() {
    Clear();
    status_ = Status::kOk;
    added_ = false;
    userValue_ = 0;
  }

  void Clear() {
    items_.clear();
    current_ = items_.end();
    lastMove_ = Move::kNone;
  }

  // The first item of a list becomes its current one.
  Status PushBack(const T& item) {
    if (HasItems()) lastMove_ = Move::kForward;
    try {
      items_.push_back(item);
    } catch (const std::bad_alloc&) {
      return Report(false);
    }
    if (items_.size() == 1) current_ = items_.begin();
    added_ = true;
    return Report(true);
  }

  // A list may be appended to itself.
  KeList& AppendList(const KeList& other) {
    auto item = other.items_.begin();
    for (uint32_t left = other.count(); left > 0 && PushBack(*item) == Status::kOk; --left) ++item;
    return *this;
  }

  Status PopFront(T& out) {
    if (!HasItems()) return Report(false);
    out = items_.front();
    if (current_ == items_.begin()) ++current_;
    items_.pop_front();
    lastMove_ = Move::kForward;
    return Report(true);
  }

  // Leaves the cursor on the item before the removed one or, when that was the first, on the new first.
  Status RemoveCurrent() {
    if (current_ == items_.end()) return Report(false);
    const bool wasFirst = current_ == items_.begin();
    current_ = items_.erase(current_);
    return wasFirst ? Report(true) : Step(Move::kBackward);
  }

  Status First() {
    current_ = items_.begin();
    return Report(HasItems());
  }

  Status Last() {
    if (HasItems()) current_ = std::prev(items_.end());
    return Report(HasItems());
  }

  // Positions count from 1. One outside the list leaves the cursor where it is.
  KeList& GoTo(uint32_t position) {
    if (Report(position >= 1 && position <= count()) == Status::kOk) current_ = std::next(items_.begin(), position - 1);
    return *this;
  }

  // A cursor that has left the list at one end comes back in when it is moved the other way.
  Status Next() { return HasMore() ? Step(Move::kForward) : Report(false); }
  Status Prev() { return HasPrev() ? Step(Move::kBackward) : Report(false); }
  KeList& operator++(int) {
    Next();
    return *this;
  }

  bool HasItems() const { return !items_.empty(); }
  bool HasMore() const { return HasItems() && !HasLeft(Move::kForward); }
  bool HasPrev() const { return HasItems() && !HasLeft(Move::kBackward); }

  // Null when the cursor is on no item. Only Current() sets the status.
  T* CurrentValue() { return current_ == items_.end() ? nullptr : &*current_; }
  T* Current() {
    Report(current_ != items_.end());
    return CurrentValue();
  }

  Status CurrentCopy(T& out) {
    if (const T* item = Current()) out = *item;
    return status_;
  }
  Status CurrentCopyAndNext(T& out) {
    lastMove_ = Move::kForward;
    return CurrentCopy(out) == Status::kOk ? Next() : Status::kFailed;
  }
  Status SetCurrent(const T& value) {
    if (T* item = Current()) *item = value;
    return status_;
  }

  // Answers the status and resets it.
  Status TakeStatus() { return std::exchange(status_, Status::kOk); }

  uint32_t count() const { return static_cast<uint32_t>(items_.size()); }
  Status status() const { return status_; }
  bool added() const { return added_; }
  uint32_t& userValue() { return userValue_; }

  // Iteration leaves the cursor alone.
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  enum class Move { kNone, kForward, kBackward };

  bool HasLeft(Move direction) const { return lastMove_ == direction && current_ == items_.end(); }
  Status Report(bool succeeded) { return status_ = succeeded ? Status::kOk : Status::kFailed; }

  // The items form a ring through end(), which stands for "no item".
  Status Step(Move direction) {
    if (direction == Move::kForward) {
      current_ = current_ == items_.end() ? items_.begin() : std::next(current_);
    } else {
      current_ = current_ == items_.begin() ? items_.end() : std::prev(current_);
    }
    lastMove_ = direction;
    return Report(true);
  }

  std::list<T> items_;
  typename std::list<T>::iterator current_ = items_.end();
  Status status_ = Status::kOk;
  Move lastMove_ = Move::kNone;
  bool added_ = false;
  uint32_t userValue_ = 0;
};

}  // namespace keldb

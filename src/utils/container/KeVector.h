#pragma once

#include <cstddef>
#include <vector>

namespace keldb {

// Raises KeVectorExcept. Out of line, because the exceptions themselves hold a KeVector.
[[noreturn]] void ThrowKeVectorExcept();

// A std::vector whose at() raises KeVectorExcept (kDataNotFound) for an index beyond the end.
template <class T>
class KeVector : public std::vector<T> {
 public:
  using std::vector<T>::vector;

  T& at(size_t index) {
    if (index >= this->size()) ThrowKeVectorExcept();
    return (*this)[index];
  }

  const T& at(size_t index) const {
    if (index >= this->size()) ThrowKeVectorExcept();
    return (*this)[index];
  }
};

}  // namespace keldb

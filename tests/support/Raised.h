#pragma once

#include "utils/error/KelExcept.h"

namespace keldb::test {

// The code of the exception that the action raises, or kOk. One of another class escapes and fails the test.
template <class Exception = KelExceptBase, class Action>
ResultCode Raised(Action&& action) {
  try {
    action();
  } catch (const Exception& error) {
    return error.GetCode();
  }
  return kOk;
}

}  // namespace keldb::test

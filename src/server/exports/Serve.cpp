/*
 * Runs work that has no session and turns whatever it throws into a result code, since an
 * exception must not leave a noexcept function.
 */
#include "server/exports/Serve.h"

#include <new>

#include "utils/error/KelExceptBase.h"

namespace keldb {

SrvResult ServeWithoutUser(FunctionRef<ResultCode()> work, const char* name) noexcept {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (const KelExceptBase& error) {
    return error.GetCode();
  } catch (...) {
    LogUnhandledException(name);
    return kUnhandledException;
  }
}

}  // namespace keldb

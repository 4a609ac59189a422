#pragma once

// The platform's modules and waits under the library's convention for failure: with `throwOnError` it raises
// KelExceptSys, and without it the answer is empty.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/Module.h"
#include "platform/Wait.h"

namespace keldb {

// kNoModule and an empty name stand for the executable, and a null address for this library.
std::string ModuleFileName(platform::ModuleHandle module, bool throwOnError = false);
std::string ModuleFileNameByObject(const void* address, bool throwOnError = false);
platform::ModuleHandle ModuleHandleByName(std::string_view name, bool throwOnError = false);
platform::ModuleHandle ModuleHandleByObject(const void* address = nullptr, bool throwOnError = false);

// platform::WaitFor over a list with empty places (kNoWaitHandle). The index answered does not count them.
uint32_t WaitForHandles(std::span<const platform::WaitHandle> handles, bool waitAll, std::chrono::milliseconds timeout);

}  // namespace keldb

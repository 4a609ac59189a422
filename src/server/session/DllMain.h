#pragma once

#include "platform/Module.h"

namespace keldb {

enum class DllReason { kProcessDetach, kProcessAttach };

// Starts and ends the library's life in a process. libkeldb.so calls it as it is loaded and unloaded; a program that
// links the server statically calls it itself, with its own module. False when the library cannot work.
bool DllMain(platform::ModuleHandle module, DllReason reason) noexcept;

}  // namespace keldb

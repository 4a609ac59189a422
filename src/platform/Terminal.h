#pragma once

// What a command-line program needs of its terminal and its process.

#include <cstdio>
#include <optional>
#include <string>

#include "platform/Wait.h"

namespace keldb::platform {

bool IsTerminal(std::FILE* stream);

// Asks on the process's terminal, wherever the standard streams lead, and does not echo. Nothing without a terminal,
// or when the user ends the input.
std::optional<std::string> AskSecret(const std::string& prompt);

// Not safe once the process has a second thread.
void SetEnvironmentValue(const char* name, const std::string& value);

// From now on SIGINT and SIGTERM do not end the process but signal the handle. The same signal a second time does.
WaitHandle CatchStopSignals();

}  // namespace keldb::platform

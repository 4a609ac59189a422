// Child processes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keldb::platform {

struct ProgramResult {
  // kOutputLost: it ended, with the exit code given, but its output could not be read whole.
  enum class Outcome { kExited, kKilled, kNotStarted, kWaitFailed, kOutputLost };

  Outcome outcome = Outcome::kExited;
  uint32_t error = 0;     // The system error, unless the program exited or was killed.
  uint32_t exitCode = 0;  // 128 + n for a program that signal n killed.
  std::string output;     // All that it wrote to its standard output.
};

// Runs a program to its end in the given folder; no shell is involved. A trailing ".exe" of `program` is dropped. A
// bare name is looked for beside the host executable, in ../bin from this library, then on PATH. The child reads an
// empty standard input, shares our standard error and inherits no other file. It is killed when the calling thread
// ends, and so with the process: whatever it holds is free again once we are gone. Thread-safe.
ProgramResult RunProgram(std::string_view program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory);

}  // namespace keldb::platform

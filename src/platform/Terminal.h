#pragma once

// What a command-line program needs of its terminal and its process.

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/Wait.h"

namespace keldb::platform {

bool IsTerminal(std::FILE* stream);

// Gives each standard stream that the caller left closed a place that reads nothing and takes no writes, so that the
// files that the process opens later cannot take its place and receive what is meant for it. Call it first.
void OccupyClosedStandardStreams();

// Asks on the process's terminal, wherever the standard streams lead, and does not echo. Nothing without a terminal,
// or when the user ends the input. A signal that ends the process meanwhile gives the terminal its echo back first.
std::optional<std::string> AskSecret(const std::string& prompt);

// Whether the process has a terminal that AskSecret can ask on.
bool HasTerminal();

// A line typed at the terminal that is the standard input.
struct TypedLine {
  std::string text;          // With its line feed, when it has one.
  bool interrupted = false;  // The interrupt key ended the line, and is not part of the text.
};

// While it lives, the terminal that is the standard input keeps the modes that it had when this began: they come back
// at the end, and before a signal ends the process. Nothing changes where the standard input is no terminal. Not to be
// nested.
class TerminalModesKept {
 public:
  TerminalModesKept();
  TerminalModesKept(const TerminalModesKept&) = delete;
  TerminalModesKept& operator=(const TerminalModesKept&) = delete;
  ~TerminalModesKept();

  // The character that the terminal's interrupt key sends, if it has one.
  std::optional<char> interruptKey() const;

  // From now on that key reaches the process as a character instead of as SIGINT; the other keys that send signals
  // still do. Typed-ahead input stays.
  void TakeInterruptKey();

 private:
  struct Restorer;
  std::unique_ptr<Restorer> restorer_;
};

// While it lives, the first SIGINT does not end the process but is noted; the second ends it as usual.
class InterruptCatcher {
 public:
  InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;
  ~InterruptCatcher();

  bool WasInterrupted() const;

 private:
  struct sigaction previous_ = {};
};

// Not safe once the process has a second thread.
void SetEnvironmentValue(const char* name, const std::string& value);

// From now on SIGINT and SIGTERM do not end the process but signal the handle. The same signal a second time does.
WaitHandle CatchStopSignals();

}  // namespace keldb::platform

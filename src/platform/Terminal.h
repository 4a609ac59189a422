#pragma once

// What a command-line program needs of its terminal and its process.

#include <termios.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/Wait.h"

namespace keldb::platform {

bool IsTerminal(std::FILE* stream);

// Gives each standard stream that the caller left closed a place that reads nothing and takes no writes, so that the
// files that the process opens later cannot take its place and receive what is meant for it. Call it first.
void OccupyClosedStandardStreams();

// Asks on the process's terminal, wherever the standard streams lead, and does not echo. Nothing without a terminal,
// or when the user ends the input. A signal that ends the process meanwhile gives the terminal its echo back first,
// and so does Ctrl-Z while it has stopped the process. Not while a KeyByKeyTerminal lives.
std::optional<std::string> AskSecret(const std::string& prompt);

// Whether the process has a terminal that AskSecret can ask on.
bool HasTerminal();

// A line typed at the terminal that is the standard input.
struct TypedLine {
  std::string text;          // With its line feed, when it has one.
  bool interrupted = false;  // The interrupt key ended the line, and is not part of the text.
};

// While it lives, the terminal that is the standard input hands the process each key as it is typed and echoes none:
// what is typed while the process is busy waits for its next read, whole and in order, and is shown by whoever reads
// it. The terminal's own modes come back at the end, at exit, before a signal ends the process, and while Ctrl-Z has
// stopped it; `fg` brings these modes back. Nothing changes where the standard input is no terminal. One inside
// another shares it: the modes come back when the outermost ends.
class KeyByKeyTerminal {
 public:
  KeyByKeyTerminal();
  KeyByKeyTerminal(const KeyByKeyTerminal&) = delete;
  KeyByKeyTerminal& operator=(const KeyByKeyTerminal&) = delete;
  ~KeyByKeyTerminal();

  // The terminal's own modes, which it had when the outermost began; nothing without a terminal.
  const termios* usualModes() const;

  // The character that the terminal's interrupt key sends, if it has one.
  std::optional<char> interruptKey() const;

  // Whether that key reaches the process as a character to read, or as SIGINT (at first). The other keys that send
  // signals always do. What has been typed already stays.
  void TakeInterruptKey(bool taken);
};

// A pseudo-terminal that no one types at and nothing reads from, with the modes and the size that it is given: a
// line-editing library may set its modes as it likes there, while the real terminal keeps those that the process
// holds, and reads its keys from the process.
class StandInTerminal {
 public:
  explicit StandInTerminal(const termios& modes);
  StandInTerminal(const StandInTerminal&) = delete;
  StandInTerminal& operator=(const StandInTerminal&) = delete;
  ~StandInTerminal();

  // Nothing where no pseudo-terminal could be had.
  std::FILE* stream() const { return stream_; }

  // Takes the size that the terminal `other` has now.
  void TakeSizeOf(int other) const;

 private:
  int control_ = -1;  // The side that a terminal emulator would hold.
  std::FILE* stream_ = nullptr;
};

// While it lives, the first SIGINT does not end the process but is noted; the second meets what was there before: it
// ends the process as usual, after a KeyByKeyTerminal begun earlier has given the terminal its modes back. Not to be
// nested.
class InterruptCatcher {
 public:
  InterruptCatcher();
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;
  ~InterruptCatcher();

  bool WasInterrupted() const;
};

// Not safe once the process has a second thread.
void SetEnvironmentValue(const char* name, const std::string& value);

// From now on SIGINT and SIGTERM do not end the process but signal the handle. The same signal a second time does.
WaitHandle CatchStopSignals();

}  // namespace keldb::platform

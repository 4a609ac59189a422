#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>

#include "host/Shop.h"

namespace keldb::test {

// The real command at a pseudo-terminal of its own, which is its controlling terminal and all three standard streams:
// what a user at a keyboard meets. The command does not outlive the object.
class TerminalSession {
 public:
  explicit TerminalSession(const Arguments& arguments);
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession();

  // Waits until the terminal has shown `text` after what earlier waits have seen. A command that ends or stalls first
  // fails the test.
  void WaitFor(std::string_view text);

  // As a user types: keys and control characters alike.
  void Type(std::string_view keys);

  // Reads what is left and answers the exit status, or 128 + n after signal n.
  int Wait();

  void Signal(int number) const;

  // The terminal's modes now, which outlive the command, and those it was given with.
  termios modes() const;
  const termios& initialModes() const { return initialModes_; }

  // Everything shown so far, with the terminal's CR LF line ends.
  const std::string& screen() const { return screen_; }

 private:
  // Adds what has arrived within the wait. False once the command has closed the terminal.
  bool ReadSome(int milliseconds);

  pid_t id_ = 0;
  int terminal_ = -1;
  termios initialModes_ = {};
  std::string screen_;
  size_t seen_ = 0;
};

}  // namespace keldb::test

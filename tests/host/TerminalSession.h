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
  enum class Start {
    kAlone,
    // As a job of a shell that controls jobs, so that Ctrl-Z stops it. The shell waits for a line once the command
    // has stopped, and then continues it as `fg` does; it answers the command's exit status.
    kAsJob,
  };

  explicit TerminalSession(const Arguments& arguments, Start start = Start::kAlone);
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession();

  // Waits until the terminal has shown `text` after what earlier waits have seen. A command that ends or stalls first
  // fails the test.
  void WaitFor(std::string_view text);

  // As a user types, keys and control characters alike, once the command reads the terminal itself: the modes that
  // it has set (as its line editor and its password prompt do) echo nothing. A command that ends or stalls first
  // fails the test.
  void Type(std::string_view keys);
  // At once, whatever the terminal's modes: keys typed ahead of what the command reads.
  void TypeAhead(std::string_view keys);
  // Types, as Type does, a key that the terminal turns into a signal, and waits until the terminal has sent it, which
  // it shows by discarding what was typed and not yet read. A command that ends or stalls first fails the test.
  void TypeSignalKey(char key);

  // Reads what is left and answers the exit status, or 128 + n after signal n.
  int Wait();

  // To the command, or to the shell of a job.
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
  size_t inputDiscards_ = 0;
};

}  // namespace keldb::test

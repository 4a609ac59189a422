#include "host/TerminalSession.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <vector>

namespace keldb::test {
namespace {

// Only a command that hangs takes this long; it bounds the test, and measures nothing.
constexpr auto kStallLimit = std::chrono::seconds(60);
constexpr int kPollMilliseconds = 100;
// Between two looks at the terminal's modes, which change without a word on the screen.
constexpr int kModesPollMilliseconds = 5;

// Runs the command given after it as a job of its own: the kernel does not let Ctrl-Z stop a process group that no
// shell controls.
constexpr char kJobShell[] = "/bin/bash";
constexpr char kJobScript[] =
    R"(set -m; "$@"; status=$?; if [ $status -eq $((128 + $(kill -l TSTP))) ]; then read -r; fg; else exit $status; fi)";

}  // namespace

TerminalSession::TerminalSession(const Arguments& arguments, Start start) {
  int command = -1;
  if (openpty(&terminal_, &command, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "No pseudo-terminal";
    return;
  }
  tcgetattr(command, &initialModes_);
  // Each read then tells a change of the terminal's state, such as discarded input, from what the command shows.
  int packets = 1;
  ioctl(terminal_, TIOCPKT, &packets);
  std::fflush(nullptr);
  id_ = fork();
  if (id_ != 0) {
    close(command);
    return;
  }
  close(terminal_);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (login_tty(command) == 0) {
    if (start == Start::kAlone) ExecKeldb(arguments);
    Arguments job = {"-c", kJobScript, kJobShell, KELDB_COMMAND};
    job.insert(job.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers = {const_cast<char*>(kJobShell)};
    for (std::string& argument : job) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    execv(kJobShell, pointers.data());
  }
  _exit(127);
}

TerminalSession::~TerminalSession() {
  if (id_ > 0) {
    kill(id_, SIGKILL);
    waitpid(id_, nullptr, 0);
  }
  if (terminal_ >= 0) close(terminal_);
}

bool TerminalSession::ReadSome(int milliseconds) {
  pollfd ready{.fd = terminal_, .events = POLLIN, .revents = 0};
  if (poll(&ready, 1, milliseconds) <= 0) return true;
  std::array<char, BUFSIZ> piece;
  // Once the command has closed its side, reading fails with EIO.
  const ssize_t count = read(terminal_, piece.data(), piece.size());
  if (count <= 0) return false;
  if (piece[0] == TIOCPKT_DATA) {
    screen_.append(piece.data() + 1, static_cast<size_t>(count - 1));
  } else if ((piece[0] & TIOCPKT_FLUSHREAD) != 0) {
    ++inputDiscards_;
  }
  return true;
}

void TerminalSession::WaitFor(std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + kStallLimit;
  bool open = true;
  while (screen_.find(text, seen_) == std::string::npos) {
    if (!open || std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "The terminal never showed \"" << text << "\" after:\n" << screen_.substr(seen_);
      return;
    }
    open = ReadSome(kPollMilliseconds);
  }
  seen_ = screen_.find(text, seen_) + text.size();
}

void TerminalSession::Type(std::string_view keys) {
  const auto deadline = std::chrono::steady_clock::now() + kStallLimit;
  while ((modes().c_lflag & ECHO) != 0) {
    if (!ReadSome(kModesPollMilliseconds) || std::chrono::steady_clock::now() > deadline) {
      FAIL() << "The command never read the terminal itself, to be typed \"" << keys << "\", after:\n"
             << screen_.substr(seen_);
    }
  }
  TypeAhead(keys);
}

void TerminalSession::TypeAhead(std::string_view keys) {
  ASSERT_EQ(write(terminal_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

void TerminalSession::TypeSignalKey(char key) {
  const size_t discardsBefore = inputDiscards_;
  Type(std::string_view(&key, 1));
  const auto deadline = std::chrono::steady_clock::now() + kStallLimit;
  while (inputDiscards_ == discardsBefore) {
    if (!ReadSome(kPollMilliseconds) || std::chrono::steady_clock::now() > deadline) {
      FAIL() << "The terminal never sent the signal of a key it was typed, after:\n" << screen_.substr(seen_);
    }
  }
}

int TerminalSession::Wait() {
  const auto deadline = std::chrono::steady_clock::now() + kStallLimit;
  while (ReadSome(kPollMilliseconds)) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "The command did not end:\n" << screen_;
      kill(id_, SIGKILL);
    }
  }
  int status = 0;
  waitpid(id_, &status, 0);
  id_ = 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void TerminalSession::Signal(int number) const { kill(id_, number); }

termios TerminalSession::modes() const {
  termios now = {};
  EXPECT_EQ(tcgetattr(terminal_, &now), 0);
  return now;
}

}  // namespace keldb::test

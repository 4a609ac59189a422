#include "platform/Terminal.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace keldb::platform {
namespace {

std::atomic<int> stopEvent = kNoWaitHandle;
volatile std::sig_atomic_t interrupted = 0;

// The signals whose default action ends the process, which would leave the terminal in the modes of a prompt: without
// echo, or without its interrupt key.
constexpr std::array kEndingSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The terminal whose modes are changed, or -1, and the modes to give it back; set before a handler can read them.
std::atomic<int> changedTerminal = -1;
termios savedModes = {};

// Async-signal-safe. SA_RESETHAND has brought the default action back, and the signal, blocked while this runs, is
// delivered again as soon as it returns.
void RestoreModesAndEnd(int signal) {
  const int saved = errno;
  if (const int terminal = changedTerminal.load(); terminal >= 0) tcsetattr(terminal, TCSANOW, &savedModes);
  std::raise(signal);
  errno = saved;
}

// While it lives, a signal that would end the process first gives the terminal its usual modes back. A signal that
// the process catches or ignores is left to it. Not to be nested.
class ModesRestoredOnSignal {
 public:
  ModesRestoredOnSignal(int terminal, const termios& usual) {
    savedModes = usual;
    changedTerminal = terminal;
    struct sigaction action = {};
    action.sa_handler = RestoreModesAndEnd;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    for (size_t index = 0; index < kEndingSignals.size(); ++index) {
      struct sigaction& previous = previous_[index];
      isCaught_[index] = sigaction(kEndingSignals[index], nullptr, &previous) == 0 &&
                         (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL &&
                         sigaction(kEndingSignals[index], &action, nullptr) == 0;
    }
  }
  ModesRestoredOnSignal(const ModesRestoredOnSignal&) = delete;
  ModesRestoredOnSignal& operator=(const ModesRestoredOnSignal&) = delete;

  ~ModesRestoredOnSignal() {
    for (size_t index = 0; index < kEndingSignals.size(); ++index) {
      if (isCaught_[index]) sigaction(kEndingSignals[index], &previous_[index], nullptr);
    }
    changedTerminal = -1;
  }

 private:
  std::array<struct sigaction, kEndingSignals.size()> previous_ = {};
  std::array<bool, kEndingSignals.size()> isCaught_ = {};
};

void NoteInterrupt(int /*signal*/) { interrupted = 1; }

void SignalStop(int /*signal*/) {
  const int saved = errno;
  eventfd_write(stopEvent, 1);
  errno = saved;
}

// One line with the key that ended it. The interrupt key only ends the line: as a signal it would end the process and
// leave the terminal without echo.
std::optional<std::string> ReadUnseen(int terminal, termios mode, const std::string& prompt) {
  mode.c_lflag = (mode.c_lflag | ICANON) & ~tcflag_t{ECHO | ISIG};
  mode.c_cc[VEOL] = mode.c_cc[VINTR];
  if (tcsetattr(terminal, TCSAFLUSH, &mode) != 0) return std::nullopt;
  dprintf(terminal, "%s", prompt.c_str());
  std::array<char, BUFSIZ> line;
  const ssize_t count = read(terminal, line.data(), line.size());
  if (count < 0) return std::nullopt;
  return std::string(line.data(), static_cast<size_t>(count));
}

}  // namespace

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

std::optional<std::string> AskSecret(const std::string& prompt) {
  const int terminal = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (terminal < 0) return std::nullopt;
  termios usual = {};
  tcgetattr(terminal, &usual);
  std::optional<std::string> line;
  {
    const ModesRestoredOnSignal restored(terminal, usual);
    line = ReadUnseen(terminal, usual, prompt);
    tcsetattr(terminal, TCSAFLUSH, &usual);
  }
  dprintf(terminal, "\n");
  close(terminal);

  if (!line) return std::nullopt;
  if (line->ends_with('\n')) return line->substr(0, line->size() - 1);
  if (line->ends_with(static_cast<char>(usual.c_cc[VINTR]))) std::raise(SIGINT);
  return std::nullopt;
}

bool HasTerminal() {
  const int terminal = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (terminal < 0) return false;
  close(terminal);
  return true;
}

struct TerminalModesKept::Restorer {
  explicit Restorer(const termios& modes) : usual(modes), restored(STDIN_FILENO, modes) {}
  ~Restorer() { tcsetattr(STDIN_FILENO, TCSANOW, &usual); }
  Restorer(const Restorer&) = delete;
  Restorer& operator=(const Restorer&) = delete;

  termios usual;
  ModesRestoredOnSignal restored;
};

TerminalModesKept::TerminalModesKept() {
  if (termios usual = {}; tcgetattr(STDIN_FILENO, &usual) == 0) restorer_ = std::make_unique<Restorer>(usual);
}

std::optional<char> TerminalModesKept::interruptKey() const {
  if (!restorer_ || restorer_->usual.c_cc[VINTR] == _POSIX_VDISABLE) return std::nullopt;
  return static_cast<char>(restorer_->usual.c_cc[VINTR]);
}

void TerminalModesKept::TakeInterruptKey() {
  if (!interruptKey()) return;
  termios mode = restorer_->usual;
  mode.c_cc[VINTR] = _POSIX_VDISABLE;
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

TerminalModesKept::~TerminalModesKept() = default;

InterruptCatcher::InterruptCatcher() {
  interrupted = 0;
  struct sigaction action = {};
  action.sa_handler = NoteInterrupt;
  action.sa_flags = static_cast<int>(SA_RESTART | SA_RESETHAND);
  sigaction(SIGINT, &action, &previous_);
}

InterruptCatcher::~InterruptCatcher() { sigaction(SIGINT, &previous_, nullptr); }

bool InterruptCatcher::WasInterrupted() const { return interrupted != 0; }

void OccupyClosedStandardStreams() {
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    // Opened for reading only, so that a write fails as it would on the closed stream, and the failure is seen.
    if (fcntl(stream, F_GETFD) == -1 && errno == EBADF && open("/dev/null", O_RDONLY) != stream) std::abort();
  }
}

void SetEnvironmentValue(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

WaitHandle CatchStopSignals() {
  if (stopEvent == kNoWaitHandle) stopEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  struct sigaction action = {};
  action.sa_handler = SignalStop;
  action.sa_flags = static_cast<int>(SA_RESTART | SA_RESETHAND);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return stopEvent;
}

}  // namespace keldb::platform

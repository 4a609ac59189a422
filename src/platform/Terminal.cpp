#include "platform/Terminal.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <optional>

namespace keldb::platform {
namespace {

std::atomic<int> stopEvent = kNoWaitHandle;
volatile std::sig_atomic_t interrupted = 0;
struct sigaction beforeInterruptCaught = {};

// The signals whose default action ends the process, which would leave the terminal in the modes of a prompt: without
// echo, or without its interrupt key. No handler for machine faults is installed.
constexpr std::array kEndingSignals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGABRT};
// And Ctrl-Z, which stops the process until `fg`.
constexpr int kStopSignal = SIGTSTP;
// A terminal echoes a control character as "^" and this bit flipped: Ctrl-C, 0x03, as "^C".
constexpr unsigned char kCaretNotation = 0x40;

// The terminal whose modes are changed, or -1; the modes to give it back, and those that the process gives it: two,
// and a handler reads the one published last, so that it never reads one half written. All are set before a handler
// can read them.
std::atomic<int> changedTerminal = -1;
termios usualModes = {};
std::array<termios, 2> givenModes = {};
std::atomic<size_t> lastGiven = 0;

void Publish(const termios& modes) {
  const size_t next = 1 - lastGiven.load();
  givenModes[next] = modes;
  lastGiven = next;
}

void RestoreUsualModes() {
  if (const int terminal = changedTerminal.load(); terminal >= 0) tcsetattr(terminal, TCSANOW, &usualModes);
}

// Async-signal-safe. SA_RESETHAND has brought the default action back, and the signal, blocked while this runs, is
// delivered again as soon as it returns.
void RestoreModesAndEnd(int signal) {
  const int saved = errno;
  RestoreUsualModes();
  std::raise(signal);
  errno = saved;
}

// Async-signal-safe. The process stops with the terminal in its usual modes, and has them changed again as it goes on.
void RestoreModesAndStop(int signal) {
  const int saved = errno;
  RestoreUsualModes();
  struct sigaction usual = {};
  usual.sa_handler = SIG_DFL;
  struct sigaction handled = {};
  sigaction(signal, &usual, &handled);
  std::raise(signal);
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, signal);
  // The signal is delivered here, and the process stops until SIGCONT. (The kernel does not stop a process group that
  // no shell controls; it goes on at once.)
  pthread_sigmask(SIG_UNBLOCK, &stopping, nullptr);
  sigaction(signal, &handled, nullptr);
  if (const int terminal = changedTerminal.load(); terminal >= 0) {
    tcsetattr(terminal, TCSANOW, &givenModes[lastGiven.load()]);
  }
  errno = saved;
}

// While it lives, the terminal has the modes that the process gives it, and its own come back at the end, at exit,
// before a signal ends the process, and while Ctrl-Z has stopped it. A signal that the process catches or ignores is
// left to it. Not to be nested.
class ModesHeld {
 public:
  // `when` says what becomes of what is typed already, as tcsetattr's TCSANOW and TCSAFLUSH do.
  ModesHeld(int terminal, const termios& usual, const termios& given, int when) : terminal_(terminal) {
    static const bool restoredAtExit = std::atexit(RestoreUsualModes) == 0;
    static_cast<void>(restoredAtExit);
    usualModes = usual;
    Publish(given);
    changedTerminal = terminal;
    for (size_t index = 0; index < kEndingSignals.size(); ++index) {
      isCaught_[index] =
          Catch(kEndingSignals[index], RestoreModesAndEnd, static_cast<int>(SA_RESETHAND), previous_[index]);
    }
    stopIsCaught_ = Catch(kStopSignal, RestoreModesAndStop, SA_RESTART, beforeStop_);
    isGiven_ = tcsetattr(terminal, when, &given) == 0;
  }
  ModesHeld(const ModesHeld&) = delete;
  ModesHeld& operator=(const ModesHeld&) = delete;

  ~ModesHeld() {
    tcsetattr(terminal_, TCSANOW, &usualModes);
    for (size_t index = 0; index < kEndingSignals.size(); ++index) {
      if (isCaught_[index]) sigaction(kEndingSignals[index], &previous_[index], nullptr);
    }
    if (stopIsCaught_) sigaction(kStopSignal, &beforeStop_, nullptr);
    changedTerminal = -1;
  }

  bool isGiven() const { return isGiven_; }

  void Give(const termios& modes) {
    Publish(modes);
    tcsetattr(terminal_, TCSANOW, &modes);
  }

 private:
  // Only a signal that has its default action.
  static bool Catch(int signal, void (*handler)(int), int flags, struct sigaction& previous) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    return sigaction(signal, nullptr, &previous) == 0 && (previous.sa_flags & SA_SIGINFO) == 0 &&
           previous.sa_handler == SIG_DFL && sigaction(signal, &action, nullptr) == 0;
  }

  int terminal_;
  bool isGiven_ = false;
  std::array<struct sigaction, kEndingSignals.size()> previous_ = {};
  std::array<bool, kEndingSignals.size()> isCaught_ = {};
  struct sigaction beforeStop_ = {};
  bool stopIsCaught_ = false;
};

// Keys one by one, without echo; the other modes stay the user's.
termios KeyByKeyModes(const termios& usual, bool interruptKeyTaken) {
  termios modes = usual;
  modes.c_lflag &= ~tcflag_t{ICANON | ECHO | ECHONL | IEXTEN};
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  if (interruptKeyTaken) modes.c_cc[VINTR] = _POSIX_VDISABLE;
  return modes;
}

// What every KeyByKeyTerminal of the process shares.
struct KeysHeld {
  int holders = 0;
  termios usual = {};
  std::optional<ModesHeld> modes;  // Nothing where the standard input is no terminal.
};
KeysHeld keysHeld;

// Async-signal-safe. The next SIGINT meets what was there before.
void NoteInterrupt(int signal) {
  const int saved = errno;
  interrupted = 1;
  sigaction(signal, &beforeInterruptCaught, nullptr);
  // A terminal held key by key echoes nothing; the key is shown as the terminal would echo it.
  if (const int terminal = changedTerminal.load(); terminal >= 0 && (usualModes.c_lflag & ECHOCTL) != 0) {
    const char shown[] = {'^', static_cast<char>(usualModes.c_cc[VINTR] ^ kCaretNotation)};
    static_cast<void>(write(terminal, shown, sizeof shown));
  }
  errno = saved;
}

void SignalStop(int /*signal*/) {
  const int saved = errno;
  eventfd_write(stopEvent, 1);
  errno = saved;
}

// One line with the key that ended it.
std::optional<std::string> ReadLine(int terminal, const std::string& prompt) {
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
  // The interrupt key only ends the line: as a signal it would end the process and leave the terminal without echo.
  termios unseen = usual;
  unseen.c_lflag = (unseen.c_lflag | ICANON) & ~tcflag_t{ECHO | ISIG};
  unseen.c_cc[VEOL] = unseen.c_cc[VINTR];
  std::optional<std::string> line;
  {
    // What was typed before the question is no answer to it, nor what is typed after the answer.
    const ModesHeld held(terminal, usual, unseen, TCSAFLUSH);
    if (held.isGiven()) line = ReadLine(terminal, prompt);
    tcflush(terminal, TCIFLUSH);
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

KeyByKeyTerminal::KeyByKeyTerminal() {
  if (keysHeld.holders++ > 0) return;
  if (tcgetattr(STDIN_FILENO, &keysHeld.usual) != 0) return;
  keysHeld.modes.emplace(STDIN_FILENO, keysHeld.usual, KeyByKeyModes(keysHeld.usual, false), TCSANOW);
}

KeyByKeyTerminal::~KeyByKeyTerminal() {
  if (--keysHeld.holders == 0) keysHeld.modes.reset();
}

const termios* KeyByKeyTerminal::usualModes() const { return keysHeld.modes ? &keysHeld.usual : nullptr; }

std::optional<char> KeyByKeyTerminal::interruptKey() const {
  if (!keysHeld.modes || keysHeld.usual.c_cc[VINTR] == _POSIX_VDISABLE) return std::nullopt;
  return static_cast<char>(keysHeld.usual.c_cc[VINTR]);
}

void KeyByKeyTerminal::TakeInterruptKey(bool taken) {
  if (keysHeld.modes) keysHeld.modes->Give(KeyByKeyModes(keysHeld.usual, taken));
}

StandInTerminal::StandInTerminal(const termios& modes) {
  control_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  std::array<char, PATH_MAX> name;
  if (control_ < 0 || grantpt(control_) != 0 || unlockpt(control_) != 0 ||
      ptsname_r(control_, name.data(), name.size()) != 0) {
    return;
  }
  const int device = open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (device < 0) return;
  tcsetattr(device, TCSANOW, &modes);
  stream_ = fdopen(device, "r+");
  if (stream_ == nullptr) close(device);
}

StandInTerminal::~StandInTerminal() {
  if (stream_ != nullptr) std::fclose(stream_);
  if (control_ >= 0) close(control_);
}

void StandInTerminal::TakeSizeOf(int other) const {
  winsize size = {};
  if (stream_ != nullptr && ioctl(other, TIOCGWINSZ, &size) == 0) ioctl(fileno(stream_), TIOCSWINSZ, &size);
}

InterruptCatcher::InterruptCatcher() {
  interrupted = 0;
  struct sigaction action = {};
  action.sa_handler = NoteInterrupt;
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &beforeInterruptCaught);
}

InterruptCatcher::~InterruptCatcher() { sigaction(SIGINT, &beforeInterruptCaught, nullptr); }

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

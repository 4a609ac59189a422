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
  const std::optional<std::string> line = ReadUnseen(terminal, usual, prompt);
  tcsetattr(terminal, TCSAFLUSH, &usual);
  dprintf(terminal, "\n");
  close(terminal);

  if (!line) return std::nullopt;
  if (line->ends_with('\n')) return line->substr(0, line->size() - 1);
  if (line->ends_with(static_cast<char>(usual.c_cc[VINTR]))) std::raise(SIGINT);
  return std::nullopt;
}

std::optional<TypedLine> ReadTypedLine(const std::string& prompt) {
  termios usual = {};
  const bool canInterrupt = tcgetattr(STDIN_FILENO, &usual) == 0 && usual.c_cc[VINTR] != _POSIX_VDISABLE;
  const char interruptKey = static_cast<char>(usual.c_cc[VINTR]);
  if (canInterrupt) {
    // The key then ends the line as a line feed does, and arrives with it. Typed-ahead input stays.
    termios mode = usual;
    mode.c_cc[VEOL] = usual.c_cc[VINTR];
    mode.c_cc[VINTR] = _POSIX_VDISABLE;
    tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  }
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);

  TypedLine line;
  std::array<char, BUFSIZ> piece;
  for (ssize_t count = 0; (count = read(STDIN_FILENO, piece.data(), piece.size())) != 0;) {
    if (count < 0) {
      if (errno == EINTR) continue;
      break;
    }
    line.text.append(piece.data(), static_cast<size_t>(count));
    if (line.text.back() == '\n') break;
    if (canInterrupt && line.text.back() == interruptKey) {
      line.text.pop_back();
      line.interrupted = true;
      break;
    }
  }
  if (canInterrupt) tcsetattr(STDIN_FILENO, TCSANOW, &usual);
  if (line.text.empty() && !line.interrupted) return std::nullopt;
  return line;
}

InterruptCatcher::InterruptCatcher() {
  interrupted = 0;
  struct sigaction action = {};
  action.sa_handler = NoteInterrupt;
  action.sa_flags = static_cast<int>(SA_RESTART | SA_RESETHAND);
  sigaction(SIGINT, &action, &previous_);
}

InterruptCatcher::~InterruptCatcher() { sigaction(SIGINT, &previous_, nullptr); }

bool InterruptCatcher::WasInterrupted() const { return interrupted != 0; }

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

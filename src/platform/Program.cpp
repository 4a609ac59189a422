#include "platform/Program.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ranges>
#include <tuple>

#include "platform/Descriptor.h"
#include "platform/Module.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/SystemError.h"

namespace keldb::platform {
namespace {

constexpr uint32_t kSignalExitBase = 128;
constexpr int kNotStartedExit = 127;

// A path that can be run, or the bare name when there is none, which then fails to start.
std::string Locate(std::string_view program) {
  constexpr std::string_view kExtension = ".exe";
  if (program.ends_with(kExtension)) program.remove_suffix(kExtension.size());
  std::string name(program);
  if (name.find_first_of(kSeparators) != std::string::npos) return ResolvePath(AbsolutePath(name));
  std::vector<std::string> folders = {FolderOf(ExecutablePath()), FolderOf(ModulePath(ThisModule())) + "../bin/"};
  const char* const search = std::getenv("PATH");
  for (const auto folder : std::views::split(std::string_view(search != nullptr ? search : ""), ':')) {
    if (!folder.empty()) folders.push_back(std::string(folder.begin(), folder.end()) + "/");
  }
  for (const std::string& folder : folders) {
    if (access((folder + name).c_str(), X_OK) == 0) return AbsolutePath(folder + name);
  }
  return name;
}

// The descriptors that a started program is given.
struct ChildDescriptors {
  int output;  // Becomes its standard output.
  int report;  // Takes errno when the program cannot be started; closed by a successful exec.
};

// Tells the parent why the program could not be started.
[[noreturn]] void FailToStart(int report) {
  const int error = errno;
  std::ignore = write(report, &error, sizeof error);
  _exit(kNotStartedExit);
}

// Between fork and exec a process of many threads may only make system calls: no allocation, no lock.
[[noreturn]] void BecomeProgram(char* const* argv, const char* workingDirectory, ChildDescriptors descriptors,
                                pid_t parent) {
  const auto fail = [&descriptors] { FailToStart(descriptors.report); };
  // A program that outlived us would go on holding the files it works on, with nobody to wait for it or to clear up
  // after it. The signal is tied to the thread that started the program, which waits for it to end. When we have
  // ended before the signal was asked for, nobody will send it.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
  if (getppid() != parent) _exit(kNotStartedExit);
  // The host may block signals in order to wait for them; a program must still be able to receive them.
  sigset_t none;
  sigemptyset(&none);
  if (sigprocmask(SIG_SETMASK, &none, nullptr) != 0) fail();
  if (dup2(descriptors.output, STDOUT_FILENO) < 0) fail();
  const int input = open("/dev/null", O_RDONLY);
  if (input < 0 || dup2(input, STDIN_FILENO) < 0) fail();
  // Only the standard descriptors and the report, which the exec closes, stay.
  if ((descriptors.report > STDERR_FILENO + 1 && close_range(STDERR_FILENO + 1, descriptors.report - 1, 0) != 0) ||
      close_range(descriptors.report + 1, ~0U, 0) != 0) {
    fail();
  }
  if (chdir(workingDirectory) != 0) fail();
  execv(argv[0], argv);
  FailToStart(descriptors.report);
}

// Answers 0 or an errno value.
int Spawn(std::vector<std::string> words, const std::string& workingDirectory, int output, pid_t* child) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  Pipe report;
  if (const int error = OpenPipe(report); error != 0) return error;
  const pid_t parent = getpid();
  *child = fork();
  if (*child == 0) BecomeProgram(argv.data(), workingDirectory.c_str(), {output, report.writing.get()}, parent);
  if (*child < 0) return errno;
  report.writing.Reset();
  // Nothing to read means that the exec succeeded.
  int error = 0;
  ssize_t count = 0;
  while ((count = read(report.reading.get(), &error, sizeof error)) < 0 && errno == EINTR) {
  }
  if (count != sizeof error) return 0;
  while (waitpid(*child, nullptr, 0) < 0 && errno == EINTR) {
  }
  return error;
}

// Answers 0 once the writers have closed their ends, or the errno value of a read that failed: then the output is
// not whole.
int ReadToEnd(int descriptor, std::string& text) {
  char block[4096];
  for (;;) {
    const ssize_t count = read(descriptor, block, sizeof block);
    if (count > 0) {
      text.append(block, static_cast<size_t>(count));
    } else if (count == 0) {
      return 0;
    } else if (errno != EINTR) {
      return errno;
    }
  }
}

ProgramResult Failure(ProgramResult::Outcome outcome, int errnoValue) {
  return {.outcome = outcome, .error = ErrorFromErrno(errnoValue), .exitCode = 0, .output = {}};
}

}  // namespace

ProgramResult RunProgram(std::string_view program, const std::vector<std::string>& arguments,
                         const std::string& workingDirectory) {
  std::vector<std::string> words = {Locate(program)};
  words.insert(words.end(), arguments.begin(), arguments.end());

  Pipe output;
  if (const int error = OpenPipe(output); error != 0) return Failure(ProgramResult::Outcome::kNotStarted, error);
  pid_t child = 0;
  const int error = Spawn(std::move(words), ResolvePath(workingDirectory), output.writing.get(), &child);
  output.writing.Reset();
  ProgramResult result;
  const int readError = error == 0 ? ReadToEnd(output.reading.get(), result.output) : 0;
  if (error != 0) return Failure(ProgramResult::Outcome::kNotStarted, error);
  // The program may still be writing: the end of our reading must not leave it blocked on a full pipe.
  output.reading.Reset();

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return Failure(ProgramResult::Outcome::kWaitFailed, errno);
  }
  if (!WIFEXITED(status)) result.outcome = ProgramResult::Outcome::kKilled;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalExitBase + WTERMSIG(status);
  if (readError != 0) {
    result.outcome = ProgramResult::Outcome::kOutputLost;
    result.error = ErrorFromErrno(readError);
  }
  return result;
}

}  // namespace keldb::platform

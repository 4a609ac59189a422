#include "platform/Program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/Module.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/SystemError.h"

namespace keldb::platform {
namespace {

constexpr uint32_t kSignalExitBase = 128;

// A path, or the bare name for the search on PATH.
std::string Locate(std::string_view program) {
  constexpr std::string_view kExtension = ".exe";
  if (program.ends_with(kExtension)) program.remove_suffix(kExtension.size());
  std::string name(program);
  if (name.find_first_of(kSeparators) != std::string::npos) return ResolvePath(AbsolutePath(name));
  for (const std::string& folder : {FolderOf(ExecutablePath()), FolderOf(ModulePath(ThisModule())) + "../bin/"}) {
    if (access((folder + name).c_str(), X_OK) == 0) return AbsolutePath(folder + name);
  }
  return name;
}

// Answers 0 or an errno value.
int Spawn(std::vector<std::string> words, const std::string& workingDirectory, int output, pid_t* child) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // The host may block signals in order to wait for them; a child must still be able to receive them.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int error = posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  if (error == 0) error = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (error == 0) error = posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  if (error == 0) error = posix_spawnp(child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return error;
}

std::string ReadToEnd(int descriptor) {
  std::string text;
  char block[4096];
  for (;;) {
    const ssize_t count = read(descriptor, block, sizeof block);
    if (count > 0) {
      text.append(block, static_cast<size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      return text;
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

  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return Failure(ProgramResult::Outcome::kNotStarted, errno);
  pid_t child = 0;
  const int error = Spawn(std::move(words), ResolvePath(workingDirectory), ends[1], &child);
  close(ends[1]);
  ProgramResult result;
  result.output = ReadToEnd(ends[0]);
  close(ends[0]);
  if (error != 0) return Failure(ProgramResult::Outcome::kNotStarted, error);

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return Failure(ProgramResult::Outcome::kWaitFailed, errno);
  }
  if (!WIFEXITED(status)) result.outcome = ProgramResult::Outcome::kKilled;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalExitBase + WTERMSIG(status);
  return result;
}

}  // namespace keldb::platform

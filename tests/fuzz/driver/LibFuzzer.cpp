// keldb-fuzz --TARGET [LIBFUZZER-OPTION...] [CORPUS-FOLDER | INPUT-FILE]...
//
// scripts/fuzz is the usual way to start it. It writes the target's seeds into "seeds" in the working folder, and can
// write nowhere but there and in a scratch folder of its own.

#include <fcntl.h>
#include <linux/landlock.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

#include "fuzz/targets/FuzzTarget.h"
#include "support/TempDir.h"
#include "utils/container/Bytes.h"

namespace keldb::test {
namespace {

FuzzTarget* target = nullptr;

// An administrator may name any path, so an input can too. It is the kernel that keeps the rest of the machine safe
// from this thread, and from the threads and programs that it starts.
void ForbidWritesOutside(std::initializer_list<std::string> folders) {
  constexpr uint64_t kWrites = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_MAKE_REG |
                               LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_SYM | LANDLOCK_ACCESS_FS_REFER |
                               LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR;
  const landlock_ruleset_attr handled = {kWrites};
  const auto rules = static_cast<int>(syscall(SYS_landlock_create_ruleset, &handled, sizeof handled, 0));
  Expect(rules >= 0, "Fuzzing needs Landlock, as Linux has it from 5.19 on.");
  for (const std::string& folder : folders) {
    const landlock_path_beneath_attr allowed = {kWrites, open(folder.c_str(), O_PATH | O_CLOEXEC)};
    Expect(syscall(SYS_landlock_add_rule, rules, LANDLOCK_RULE_PATH_BENEATH, &allowed, 0) == 0,
           "Cannot allow " + folder);
    close(allowed.parent_fd);
  }
  Expect(prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && syscall(SYS_landlock_restrict_self, rules, 0) == 0,
         "Cannot restrict the process.");
  close(rules);
}

void Start(std::string_view name) {
  const char* shared = std::getenv("TMPDIR");
  Expect(shared != nullptr, "TMPDIR must name a scratch folder, best under /dev/shm.");
  ForbidWritesOutside({".", shared});

  static const std::unique_ptr<FuzzTarget> owner = MakeFuzzTarget(name);
  target = owner.get();
  int number = 0;
  for (const std::string& seed : target->Seeds()) WriteWholeFile("seeds/" + std::to_string(++number), seed);
}

// libFuzzer looks for hangs with a timer whose signal breaks off the system call under way. A server never meets a
// signal in service, so nothing in it expects one: std::filesystem::copy, for one, throws on the interrupted call. The
// timer's handler is in place by the first input.
void RestartCallsAfterTheTimer() {
  struct sigaction action = {};
  Expect(sigaction(SIGALRM, nullptr, &action) == 0, "Cannot read the action of SIGALRM.");
  action.sa_flags |= SA_RESTART;
  Expect(sigaction(SIGALRM, &action, nullptr) == 0, "Cannot set the action of SIGALRM.");
}

}  // namespace
}  // namespace keldb::test

extern "C" int LLVMFuzzerInitialize(const int* count, char*** arguments) {
  // libFuzzer passes over whatever begins with two dashes.
  const std::string_view first = *count > 1 ? (*arguments)[1] : "";
  keldb::test::Start(first.starts_with("--") ? first.substr(2) : "");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  [[maybe_unused]] static const bool restarting = (keldb::test::RestartCallsAfterTheTimer(), true);
  keldb::test::target->Run(keldb::AsText(data, size));
  return 0;
}

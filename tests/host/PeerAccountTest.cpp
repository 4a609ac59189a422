// The server's own settings are changed only from the server's account or root, and the account is the one that the
// socket's credentials showed as the peer connected: a process that connects and then turns into another account's
// process, or hands the connection to one, changes nothing about it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "host/Shop.h"

namespace keldb::test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr int kCannotChangeAccount = 77;

// The effective user id that a process's status shows, or nothing when it has none.
std::optional<uid_t> EffectiveUserOf(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    unsigned real = 0;
    unsigned effective = 0;
    if (std::sscanf(line.c_str(), "Uid: %u %u", &real, &effective) == 2) return effective;
  }
  return std::nullopt;
}

std::string ExecutableOf(pid_t process) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(process) + "/exe", error).string();
}

class PeerAccountTest : public ShopTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShopTest::SetUp());
    Must({"sql", "shop", "-c", "CREATE USER CONNIE IDENTIFIED BY PASS; GRANT CONTROL_DATABSE TO CONNIE;"});
    StartServer();
    // Another account reaches the socket and the programs through the group, which it keeps.
    ASSERT_EQ(chmod(scratch_.path().c_str(), 0750), 0);
    ASSERT_EQ(chmod(home_.c_str(), 0750), 0);
  }

  std::string ParameterFile() { return ReadWholeFile(home_ + "diruzi.xml"); }

  // A copy of a program that only waits for its input to end.
  std::string WaitingProgram(const std::string& name, std::filesystem::perms setUser) {
    std::string path = scratch_ / name;
    std::filesystem::copy_file("/bin/cat", path);
    std::filesystem::permissions(path, std::filesystem::perms(0755) | setUser);
    return path;
  }
};

// A process connects and reserves a slot, hands the connection to its child and runs a program as another account
// (or root). Then the child, of another account, logs in as CONNIE and sets a server-wide key.
TEST_F(PeerAccountTest, TheAccountIsTheOneThatConnectedWhateverItsProcessBecomesLater) {
  if (geteuid() != 0) GTEST_SKIP() << "Only root can change its account.";
  const std::string setuidRoot = WaitingProgram("setuid-wait", std::filesystem::perms::set_uid);
  const std::string ordinary = WaitingProgram("wait", std::filesystem::perms::none);
  const struct {
    const char* what;
    bool connectsAsRoot;
    std::string program;
    uid_t runsAs;
    ResultCode expected;
  } cases[] = {
      {"another account that then runs a setuid program", false, setuidRoot, 0, kAccessDenied},
      {"root that then hands everything to another account", true, ordinary, kNobody, kOk},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    const std::string before = ParameterFile();
    int go[2];
    int answers[2];
    int input[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(answers), 0);
    ASSERT_EQ(pipe(input), 0);
    const std::string self = ExecutableOf(getpid());

    Child connecting([&] {
      close(go[1]);
      close(answers[0]);
      close(input[1]);
      if (!row.connectsAsRoot && setuid(kNobody) != 0) _exit(kCannotChangeAccount);
      host::Socket socket = host::Socket::Connect(home_);
      SrvSlot slot = kNoSuchUser;
      if (!socket || Call(socket, "SrvCreateDbHandler", &slot) != kOk) _exit(1);
      if (fork() == 0) {
        // The child, of another account in both cases, waits until its parent's process id leads to `program`.
        close(input[0]);
        char byte = 0;
        if ((getuid() != kNobody && setuid(kNobody) != 0) || read(go[0], &byte, 1) != 1) _exit(0);
        const SrvInitBlock block = Block("CONNIE", "PASS");
        const uint32_t results[] = {Call(socket, "SrvInitUserEx", slot, &block),
                                    Call(socket, "SrvSetServerParam", slot, "synctimeout", "1")};
        _exit(write(answers[1], results, sizeof results) == sizeof results ? 0 : 1);
      }
      socket = host::Socket();
      if (row.runsAs == kNobody && setuid(kNobody) != 0) _exit(kCannotChangeAccount);
      dup2(input[0], STDIN_FILENO);
      for (const int end : {input[0], go[0], answers[1]}) close(end);
      execl(row.program.c_str(), row.program.c_str(), nullptr);
      _exit(1);
    });
    for (const int end : {input[0], go[0], answers[1]}) close(end);

    std::string running;
    while ((running = ExecutableOf(connecting.id())) == self) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(running, row.program) << "The connecting process ended with " << connecting.Wait();
    const std::optional<uid_t> account = EffectiveUserOf(connecting.id());
    if (account != row.runsAs) {
      for (const int end : {go[1], answers[0], input[1]}) close(end);
      GTEST_SKIP() << "A setuid program does not run as its owner here (a nosuid mount, or no new privileges).";
    }

    ASSERT_EQ(write(go[1], "!", 1), 1);
    uint32_t results[2] = {};
    EXPECT_EQ(read(answers[0], results, sizeof results), static_cast<ssize_t>(sizeof results));
    EXPECT_EQ(results[0], kOk) << "CONNIE's login";
    EXPECT_EQ(results[1], row.expected);
    for (const int end : {go[1], answers[0], input[1]}) close(end);
    EXPECT_EQ(connecting.Wait(), 0);

    if (row.expected == kOk) {
      EXPECT_THAT(ParameterFile(), testing::HasSubstr("synctimeout=\"1\""));
    } else {
      EXPECT_EQ(ParameterFile(), before);
    }
  }
}

}  // namespace
}  // namespace keldb::test

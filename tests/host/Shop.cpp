/*
 * Runs the real command in forked children and reaches its server through sockets and the client
 * library. SetUp puts the home directory and passwords into the environment before it forks
 * anything, so the children inherit them, and then builds the shop. Keldb exchanges input and
 * output with a command through scratch files, while StartServer leaves its child in server_ for
 * TearDown to stop. Both ways of starting a server try to connect in a loop and look for the
 * child's end there too, so a failed start ends the wait.
 */
#include "host/Shop.h"

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "host/protocol/Socket.h"
#include "utils/error/KelExcept.h"
#include "utils/error/ResultCode.h"
#include "utils/text/TextField.h"

namespace keldb::test {

void AnnounceAndWithhold(const host::Socket& socket, uint64_t size) {
  const uint16_t head[] = {host::kProtocolVersion, host::ExportId("SrvGetServerTime").index};
  // MSG_NOSIGNAL turns a closed peer into a failed assertion; without it SIGPIPE would end the
  // test process.
  ASSERT_EQ(send(socket.handle(), &size, sizeof size, MSG_NOSIGNAL), sizeof size);
  ASSERT_EQ(send(socket.handle(), head, sizeof head, MSG_NOSIGNAL), sizeof head);
}

// The code of the library exception that `work` raises, or 0.
ResultCode CodeOf(const std::function<void()>& work) {
  try {
    work();
    return kOk;
  } catch (const KelExceptBase& error) {
    return error.GetCode();
  }
}

void ExecKeldb(Arguments arguments) {
  arguments.insert(arguments.begin(), KELDB_COMMAND);
  // The pointers lead into the strings of `arguments`, so they are taken only after the insertion,
  // which may move those strings. execv needs the null at the end.
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  execv(pointers[0], pointers.data());
}

Child::Child(const std::function<void()>& body) {
  // Buffered output would otherwise be copied by the fork and could be written twice.
  std::fflush(nullptr);
  id_ = fork();
  if (id_ != 0) return;
  setsid();
  // This setting outlasts execv, so it also covers the command that replaces the child.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  body();
  // Reached when `body` returns, as after a failed execv. _exit keeps the copy of the test from
  // running the parent's exit handlers.
  _exit(127);
}

Child::~Child() {
  if (id_ > 0) Stop(SIGKILL);
}

int Child::Wait() {
  int status = 0;
  // The id becomes 0 here, so the destructor does not signal a process that has already been
  // reaped.
  waitpid(std::exchange(id_, 0), &status, 0);
  // A child ended by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Child::Stop(int signal) {
  kill(id_, signal);
  return Wait();
}

void ShopTest::SetUp() {
  setenv("KELDB_HOME", home_.c_str(), 1);
  setenv("KELDB_PASSWORD", kPassword, 1);
  setenv("KELDB_ADMIN_PASSWORD", kPassword, 1);
  Must({"create", "shop"});
  Must({"schema", "shop", KELDB_EXAMPLES "/shop/shop.xml"});
  Must({"import", "shop", "product", KELDB_EXAMPLES "/shop/products.csv"});
  // Must reports failures without stopping, so this makes them fatal and the test body does not
  // run on half a shop.
  ASSERT_FALSE(HasFailure());
}

void ShopTest::TearDown() {
  if (!server_ || server_->id() == 0) return;
  EXPECT_EQ(server_->Stop(SIGTERM), 0);
}

Outcome ShopTest::Keldb(const Arguments& arguments, const std::string& input, const std::function<void()>& prepare) {
  WriteWholeFile(scratch_ / "in", input);
  Child command([&] {
    if (std::freopen((scratch_ / "in").c_str(), "r", stdin) != nullptr &&
        std::freopen((scratch_ / "out").c_str(), "w", stdout) != nullptr &&
        std::freopen((scratch_ / "err").c_str(), "w", stderr) != nullptr) {
      if (prepare) prepare();
      ExecKeldb(arguments);
    }
  });
  // The files are complete only once the command has ended, hence the wait before reading.
  const int status = command.Wait();
  return {status, ReadWholeFile(scratch_ / "out"), ReadWholeFile(scratch_ / "err")};
}

std::string ShopTest::Must(const Arguments& arguments) {
  const Outcome outcome = Keldb(arguments);
  EXPECT_EQ(outcome.status, 0) << testing::PrintToString(arguments) << '\n' << outcome.errors;
  return outcome.output;
}

void ShopTest::StartServer(const std::string& home, const std::function<void()>& prepare) {
  // emplace first destroys an earlier Child, which kills a server that still runs.
  server_.emplace([&] {
    if (prepare) prepare();
    ExecKeldb({"serve"});
  });
  while (!host::Socket::Connect(home)) {
    ASSERT_EQ(waitpid(server_->id(), nullptr, WNOHANG), 0) << "The server has ended.";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::optional<Outcome> ShopTest::ServeUntilListening(const std::string& home) {
  Child server([&] {
    setenv("KELDB_HOME", home.c_str(), 1);
    if (std::freopen((scratch_ / "serve.out").c_str(), "w", stdout) != nullptr &&
        std::freopen((scratch_ / "serve.err").c_str(), "w", stderr) != nullptr) {
      ExecKeldb({"serve"});
    }
  });
  while (!host::Socket::Connect(home)) {
    siginfo_t ended{};
    // WNOWAIT leaves an ended child unreaped, so that Wait can still fetch its status. si_pid
    // stays 0 while the child runs.
    if (waitid(P_PID, server.id(), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid != 0) {
      const int status = server.Wait();
      return Outcome{status, ReadWholeFile(scratch_ / "serve.out"), ReadWholeFile(scratch_ / "serve.err")};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(server.Stop(SIGTERM), 0);
  return std::nullopt;
}

SrvInitBlock ShopTest::Block(const std::string& user, const std::string& password) {
  SrvInitBlock block{};
  block.size = sizeof block;
  block.version = 4;
  block.useBlob = 1;
  block.timeout = 100;
  WriteTextField(block.userName, user);
  WriteTextField(block.password, password);
  WriteTextField(block.database, "shop");
  WriteTextField(block.openMode, "s");
  return block;
}

SrvSlot ShopTest::LoginWith(const SrvInitBlock& block) {
  SrvSlot slot = kNoSuchUser;
  EXPECT_EQ(SrvCreateDbHandler(&slot), kOk);
  EXPECT_EQ(SrvInitUserEx(slot, &block), kOk)
      << ReadTextField(block.userName) << " in " << ReadTextField(block.database);
  return slot;
}

SrvSlot ShopTest::Login() {
  const SrvSlot slot = LoginWith(Block());
  // The key is defined on a table of the opened database, so the opening comes first.
  EXPECT_EQ(SrvOpenDbEx(slot, kShop, "SHOP"), kOk);
  EXPECT_EQ(SrvDefineKey(slot, kShop, kProduct, kProductId), kOk);
  return slot;
}

}  // namespace keldb::test

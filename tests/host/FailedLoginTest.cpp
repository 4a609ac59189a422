// A neighbour in the server's group guesses passwords through `keldb serve`: its first failed logins are answered at
// once, each further one only after a wait that the host holds, so that neither its guesses nor the audit rows that
// they write grow faster than the waits allow; the owner's logins are answered all the while.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/Neighbour.h"
#include "host/serve/FailedLogins.h"

namespace keldb::test {
namespace {

using Clock = std::chrono::steady_clock;
using host::FailedLogins;
using namespace std::chrono_literals;

constexpr int kAnswerWaitMs = 60'000;  // Only so that a host that holds an answer fails the test instead of hanging it.
constexpr char kHeldLine[] = "holds the answer to a failed login for ";

// The same as Call, but an answer that does not come within kAnswerWaitMs is kBadConnection.
template <class... Values>
uint32_t CallWithin(host::Socket& socket, host::ExportId id, Values... values) {
  const auto exchange = [&](const host::Message& request) {
    pollfd events = {.fd = socket.handle(), .events = POLLIN, .revents = 0};
    const bool answered = socket.Send(request) && poll(&events, 1, kAnswerWaitMs) == 1;
    return (answered ? socket.Receive(1 << 20) : std::nullopt).value_or(std::span<const uint8_t>());
  };
  return CallThrough(exchange, id, values...);
}

// Whether the process has ended, and waits to be reaped.
bool HasEnded(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/stat");
  std::string id;
  std::string name;
  char state = 0;
  status >> id >> name >> state;
  return !status || state == 'Z';
}

// The schedule itself, where every wait is far longer than the calls take, so that each answer's time follows from
// the one before: answered at once, then behind the last answer by a wait that doubles up to its most.
TEST(FailedLoginsTest, AnAccountsFailuresWaitEachBehindTheLastAndTheWaitsDoubleUpToTheirMost) {
  constexpr auto kFirstWait = std::chrono::hours(1);
  FailedLogins failures(kFirstWait);
  const Clock::time_point start = Clock::now();
  for (uint32_t failure = 0; failure < FailedLogins::kAnsweredAtOnce; ++failure) {
    EXPECT_LT(failures.Fail(1), start + 1h) << failure;
  }
  Clock::time_point last = failures.Fail(1);
  EXPECT_GT(last, start + kFirstWait - 1min);
  for (uint32_t factor = 2; factor <= 2 * FailedLogins::kLongestWaitFactor; factor *= 2) {
    const Clock::time_point next = failures.Fail(1);
    EXPECT_EQ(next - last, kFirstWait * std::min(factor, FailedLogins::kLongestWaitFactor)) << factor;
    last = next;
  }
  // Another account's failures are its own, and the owner's nobody counts.
  EXPECT_LT(failures.Fail(2), start + 1h);
}

class FailedLoginTest : public NeighbourTest {
 protected:
  // The audit rows of ANNA's logins.
  size_t RowsOfAnna() {
    const std::string users = Csv("SELECT userid FROM sysdb.events");
    return Occurrences(users, "\nANNA\n") + Occurrences(users, "\nANNA\r\n");
  }
  std::string ServerLog() const { return ReadWholeFile(home_ + "kedblog/kedbsrv.dav"); }
};

TEST_F(FailedLoginTest, ANeighboursGuessesWaitBehindEachOtherAndTheOwnersLoginsDoNot) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  // A wait far beyond the test, so that what the neighbour has done by the time its answers are held is all it does.
  StartServer([&] {
    setenv("KELDB_LOGIN_SLOWING", "3600000", 1);
    Become(accounts_->owner);
  });
  const uint32_t connections = host::AdmissionLimits{}.waitingPerAccount;
  constexpr uint32_t kGuessesEach = 10;
  const size_t rowsAtStart = RowsOfAnna();

  const Signal answeredAtOnce;
  const Signal counted;
  Child neighbour([&] {
    Become(accounts_->neighbour);
    const SrvInitBlock guess = Block("ANNA", "GUESS");
    std::vector<host::Socket> sockets;
    sockets.push_back(host::Socket::Connect(home_));
    for (uint32_t failure = 0; failure < FailedLogins::kAnsweredAtOnce; ++failure) {
      SrvSlot slot = kNoSuchUser;
      ASSERT_EQ(Call(sockets[0], "SrvCreateDbHandler", &slot), kOk);
      ASSERT_EQ(Call(sockets[0], "SrvInitUserEx", slot, &guess), kWrongPassword) << failure;
    }
    answeredAtOnce.Give();
    counted.Await();
    // Then as many connections as it may have without a login guess at once, each as fast as it is answered.
    while (sockets.size() < connections) sockets.push_back(host::Socket::Connect(home_));
    std::atomic<uint32_t> answered = 0;
    {
      std::vector<std::jthread> guessers;
      guessers.reserve(sockets.size());
      for (host::Socket& socket : sockets) {
        guessers.emplace_back([&] {
          for (uint32_t attempt = 0; attempt < kGuessesEach; ++attempt) {
            SrvSlot slot = kNoSuchUser;
            if (Call(socket, "SrvCreateDbHandler", &slot) != kOk) return;
            if (Call(socket, "SrvInitUserEx", slot, &guess) != kWrongPassword) return;
            ++answered;
          }
        });
      }
    }
    // Until the server stopped, none of them had an answer.
    EXPECT_EQ(answered, 0u);
    _exit(HasFailure() ? 1 : 0);
  });
  answeredAtOnce.Await();
  const size_t rowsOfALogin = (RowsOfAnna() - rowsAtStart) / FailedLogins::kAnsweredAtOnce;
  ASSERT_GT(rowsOfALogin, 0u);
  ASSERT_EQ(RowsOfAnna(), rowsAtStart + rowsOfALogin * FailedLogins::kAnsweredAtOnce);
  counted.Give();

  // Each connection's first guess is answered by the server and then held; the neighbour can ask nothing more.
  for (const auto giveUp = Clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
       Occurrences(ServerLog(), kHeldLine) < connections && !HasEnded(neighbour.id()) && Clock::now() < giveUp;) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(Occurrences(ServerLog(), kHeldLine), connections);
  EXPECT_EQ(RowsOfAnna(), rowsAtStart + rowsOfALogin * (FailedLogins::kAnsweredAtOnce + connections));

  // Meanwhile the owner fails as often, and is answered each time, and logs in.
  host::Socket owner = host::Socket::Connect(home_);
  const SrvInitBlock wrong = Block("SUPERVISOR", "WRONG");
  for (uint32_t failure = 0; failure < FailedLogins::kAnsweredAtOnce + 2; ++failure) {
    SrvSlot slot = kNoSuchUser;
    ASSERT_EQ(CallWithin(owner, "SrvCreateDbHandler", &slot), kOk);
    EXPECT_EQ(CallWithin(owner, "SrvInitUserEx", slot, &wrong), kWrongPassword) << failure;
  }
  SrvSlot slot = kNoSuchUser;
  ASSERT_EQ(CallWithin(owner, "SrvCreateDbHandler", &slot), kOk);
  const SrvInitBlock right = Block();
  EXPECT_EQ(CallWithin(owner, "SrvInitUserEx", slot, &right), kOk);
  EXPECT_EQ(CallWithin(owner, "SrvLogoffUser", slot), kOk);

  const std::string log = LogAfterStop();
  EXPECT_EQ(neighbour.Wait(), 0);
  EXPECT_EQ(Occurrences(log, kHeldLine), connections) << log;
}

}  // namespace
}  // namespace keldb::test

// Ten accounts in the server's group, none with a password, each keep as many slots reserved as the host lets them and
// reconnect as soon as the login time-out closes a connection. A user of another account with a valid password still
// logs in every time, and each of the ten is served its turn too.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "host/Neighbour.h"

namespace keldb::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kCrowd = 10;
constexpr char kLoginTime[] = "2";
constexpr auto kRun = std::chrono::seconds(32);
constexpr auto kRefusedPause = std::chrono::milliseconds(10);

// Waits until the server closes the connection, or the run is over.
void AwaitClose(const host::Socket& socket, Clock::time_point end) {
  for (pollfd events = {.fd = socket.handle(), .events = POLLRDHUP, .revents = 0}; Clock::now() < end;) {
    if (poll(&events, 1, 100) == 1) return;
  }
}

class ReconnectingCrowdTest : public NeighbourTest {
 protected:
  ReconnectingCrowdTest() : NeighbourTest(kCrowd) {}
};

TEST_F(ReconnectingCrowdTest, AUserWithAPasswordLogsInEveryTimeAndEveryAccountIsServed) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  const uint32_t waitingPerAccount = host::AdmissionLimits{}.waitingPerAccount;
  StartServerAsOwner(kLoginTime, waitingPerAccount);
  // Open while the crowd is there, as a database is once anyone has logged in to it.
  const SrvSlot owner = Login();
  const Clock::time_point end = Clock::now() + kRun;

  std::vector<std::unique_ptr<Child>> crowd;
  for (const Account& account : accounts_->crowd) {
    crowd.push_back(std::make_unique<Child>([&] {
      Become(account);
      std::atomic<size_t> reserved = 0;
      std::vector<std::jthread> connections;
      for (uint32_t i = 0; i < waitingPerAccount; ++i) {
        connections.emplace_back([&] {
          while (Clock::now() < end) {
            host::Socket socket = host::Socket::Connect(home_);
            SrvSlot slot = kNoSuchUser;
            const uint32_t result = Call(socket, "SrvCreateDbHandler", &slot);
            if (result == kBadConnection) {
              std::this_thread::sleep_for(kRefusedPause);  // Refused at once: too many are not logged in.
              continue;
            }
            reserved += result == kOk;
            AwaitClose(socket, end);
          }
        });
      }
      connections.clear();
      // No account of the crowd is kept out by the others either.
      _exit(reserved > 0 ? 0 : 1);
    }));
  }

  Child user([&] {
    Become(accounts_->neighbour);
    const SrvInitBlock anna = Block("ANNA", "PASS");
    size_t logins = 0;
    size_t failures = 0;
    while (Clock::now() < end) {
      host::Socket socket = host::Socket::Connect(home_);
      SrvSlot slot = kNoSuchUser;
      const uint32_t reserved = Call(socket, "SrvCreateDbHandler", &slot);
      const uint32_t loggedIn = reserved == kOk ? Call(socket, "SrvInitUserEx", slot, &anna) : reserved;
      ++logins;
      if (loggedIn != kOk) {
        ++failures;
        ADD_FAILURE() << "login " << logins << " answered " << loggedIn;
        continue;
      }
      uint32_t time = 0;
      EXPECT_EQ(Call(socket, "SrvGetServerTime", slot, &time), kOk);
      EXPECT_EQ(Call(socket, "SrvLogoffUser", slot), kOk);
    }
    EXPECT_GT(logins, 5U) << "the run tried logins all along";
    EXPECT_EQ(failures, 0U) << "of " << logins;
    _exit(HasFailure() ? 1 : 0);
  });

  // The server's own account keeps its slots meanwhile.
  for (int i = 0; i < 5; ++i) {
    const SrvSlot slot = Login();
    Product product = {1, "", 0};
    void* image = &product;
    EXPECT_EQ(SrvFindRec(slot, kShop, kProduct, sizeof product, &image), kOk);
    EXPECT_EQ(SrvLogoffUser(slot), kOk);
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }

  EXPECT_EQ(user.Wait(), 0);
  for (size_t i = 0; i < kCrowd; ++i) EXPECT_EQ(crowd[i]->Wait(), 0) << accounts_->crowd[i].name << " was kept out";
  EXPECT_EQ(SrvLogoffUser(owner), kOk);
}

}  // namespace
}  // namespace keldb::test

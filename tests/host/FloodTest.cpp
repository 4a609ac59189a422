// A neighbour that connects and closes as fast as it can keeps its lines in the server's log to a few a minute, leaves
// the moved-aside logs to their number, and keeps neither the owner nor another account from logging in meanwhile.
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "host/Neighbour.h"
#include "host/serve/RefusalLog.h"

namespace keldb::test {
namespace {

using host::RefusalLog;

constexpr char kLoginTime[] = "3600";  // The neighbour's held connections stay while it floods.
// The neighbour's connections that are not logged in, as many as it may have: every other one is refused.
constexpr uint32_t kHeld = host::AdmissionLimits{}.waitingPerAccount;
constexpr uint64_t kLeastFlood = 20'000;
constexpr int kLogins = 20;
constexpr size_t kKeptMovedAside = 10;  // The logs moved aside that the server keeps, as docs/administration.md says.

// What the processes of a test tell each other, in memory that they share.
struct Tally {
  std::atomic<uint64_t> refusedConnections = 0;
  std::atomic<bool> loginsAreDone = false;
};

class SharedTally {
 public:
  SharedTally()
      : tally_(new (mmap(nullptr, sizeof(Tally), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)) Tally) {}
  SharedTally(const SharedTally&) = delete;
  SharedTally& operator=(const SharedTally&) = delete;
  ~SharedTally() { munmap(tally_, sizeof(Tally)); }
  Tally* operator->() const { return tally_; }

 private:
  Tally* tally_;
};

class FloodTest : public NeighbourTest {
 protected:
  // Connections of the neighbour that the host has taken and holds, as it answers each.
  std::vector<host::Socket> HoldConnections() {
    std::vector<host::Socket> held;
    for (uint32_t connection = 0; connection < kHeld; ++connection) {
      host::Socket& socket = held.emplace_back(host::Socket::Connect(home_));
      uint32_t time = 0;
      EXPECT_EQ(Call(socket, "SrvGetServerTime", kNoSuchUser, &time), kAccessDenied);
    }
    return held;
  }

  // Each one closed at once, and refused as the host takes it.
  void Refuse(uint64_t connections) {
    for (uint64_t connection = 0; connection < connections; ++connection) host::Socket::Connect(home_);
  }

  size_t MovedAsideLogs() const {
    size_t count = 0;
    for (const auto& file : std::filesystem::directory_iterator(home_ + "kedblog")) {
      count += file.path().filename().string().starts_with("kedbsrv_");
    }
    return count;
  }

  // The host has taken every connection made before, once it answers one made after them.
  void AwaitTheHost() {
    host::Socket own = host::Socket::Connect(home_);
    uint32_t time = 0;
    ASSERT_EQ(Call(own, "SrvGetServerTime", kNoSuchUser, &time), kOk);
  }

  // The account's lines that tell one refusal or closing.
  static size_t LinesOf(const std::string& log, const Account& account, const std::string& what) {
    const std::regex line("Account " + account.name + " \\(process [0-9]+\\): " + what + "\n");
    return std::distance(std::sregex_iterator(log.begin(), log.end(), line), std::sregex_iterator());
  }

  std::string CountOfTheNeighbour(uint64_t count) const {
    return "Account " + accounts_->neighbour.name +
           ": refusals and closings in a minute not logged one by one: " + std::to_string(count) + "\n";
  }
};

TEST_F(FloodTest, AFloodOfConnectionsIsLoggedAtABoundedRateAndKeepsNoOtherAccountOut) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  StartServerAsOwner(kLoginTime, kHeld);
  const SharedTally tally;
  const Signal flooding;
  const Signal flooded;
  const Signal mayLeave;
  const auto start = std::chrono::steady_clock::now();
  Child neighbour([&] {
    Become(accounts_->neighbour);
    const std::vector<host::Socket> held = HoldConnections();
    flooding.Give();
    // Until the others are done, and far beyond what a minute's lines could tell one by one.
    while (!tally->loginsAreDone || tally->refusedConnections < kLeastFlood) {
      Refuse(1);
      ++tally->refusedConnections;
    }
    // Closed before the host has taken the last of those, the held ones would give them room.
    flooded.Give();
    mayLeave.Await();
    _exit(HasFailure() ? 1 : 0);
  });

  flooding.Await();
  Child owner([&] {
    Become(accounts_->owner);
    for (int login = 0; login < kLogins; ++login) EXPECT_EQ(SrvLogoffUser(LoginWith(Block())), kOk);
    _exit(HasFailure() ? 1 : 0);
  });
  Child bystander([&] {
    Become(accounts_->bystander);
    for (int login = 0; login < kLogins; ++login) EXPECT_EQ(SrvLogoffUser(LoginWith(Block("ANNA", "PASS"))), kOk);
    // Its own refusal has its line, though the neighbour has used up its lines long ago.
    host::Socket socket = host::Socket::Connect(home_);
    SrvSlot slot = 0;
    EXPECT_EQ(Call(socket, "SrvCreateDbHandler", &slot), kOk);
    EXPECT_EQ(Call(socket, "SrvCreateDbHandler", &slot), kTooManyUsers);
    _exit(HasFailure() ? 1 : 0);
  });
  EXPECT_EQ(owner.Wait(), 0) << "every login of the owner succeeded";
  EXPECT_EQ(bystander.Wait(), 0) << "every login of the bystander succeeded";
  tally->loginsAreDone = true;
  flooded.Await();
  AwaitTheHost();
  mayLeave.Give();
  ASSERT_EQ(neighbour.Wait(), 0);

  const std::string log = LogAfterStop();
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - start);
  // Each minute of the neighbour's starts with its first refusal after the last one ended, so the run has at most
  // one more of them than it lasted whole minutes.
  const size_t mostLines = (minutes.count() + 1) * (RefusalLog::kLinesAMinute + 1);
  EXPECT_LE(Occurrences(log, "Account " + accounts_->neighbour.name), mostLines);
  EXPECT_EQ(RefusalsIn(log, accounts_->neighbour), tally->refusedConnections) << log;
  EXPECT_EQ(LinesOf(log, accounts_->bystander, "refused a second slot before a login"), 1U) << log;
  EXPECT_LE(MovedAsideLogs(), kKeptMovedAside);
}

TEST_F(FloodTest, TheFirstRefusalsOfAMinuteAreLoggedOneByOneAndTheRestCounted) {
  if (!accounts_) GTEST_SKIP() << kNeighbourSkipReason;
  StartServerAsOwner(kLoginTime, kHeld);
  const Signal refused;
  const Signal mayLeave;
  Child neighbour([&] {
    Become(accounts_->neighbour);
    const std::vector<host::Socket> held = HoldConnections();
    Refuse(RefusalLog::kLinesAMinute);
    refused.Give();
    mayLeave.Await();
    _exit(HasFailure() ? 1 : 0);
  });
  refused.Await();
  AwaitTheHost();
  const std::string linesOfTheMinute = ReadWholeFile(home_ + "kedblog/kedbsrv.dav");
  EXPECT_EQ(LinesOf(linesOfTheMinute, accounts_->neighbour, "refused a connection: too many are not logged in"),
            RefusalLog::kLinesAMinute)
      << linesOfTheMinute;
  EXPECT_EQ(Occurrences(linesOfTheMinute, "not logged one by one"), 0U);

  Child oneMore([&] {
    Become(accounts_->neighbour);
    Refuse(1);
    _exit(0);
  });
  EXPECT_EQ(oneMore.Wait(), 0);
  AwaitTheHost();
  mayLeave.Give();
  ASSERT_EQ(neighbour.Wait(), 0);
  const std::string log = LogAfterStop();
  EXPECT_EQ(Occurrences(log, NeighboursLine()), RefusalLog::kLinesAMinute) << "the eleventh is only counted";
  EXPECT_EQ(Occurrences(log, CountOfTheNeighbour(1)), 1U) << log;
}

}  // namespace
}  // namespace keldb::test
